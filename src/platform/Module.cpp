// The module's own file name and the dynamic library calls.
#include "platform/Platform.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <memory>

namespace orvane::platform {

std::string moduleFileName() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&moduleFileName), &info) == 0 || info.dli_fname == nullptr)
        return std::string();
    // The loader reports the name it opened, which may be relative or a link
    // (a host linked by name gets <libdir>/libOrvane_lib.so.1, a link into the
    // installation folder): the real path, links resolved, is the file in the
    // installation folder. Resolved while the current directory is still the
    // one the library was loaded from.
    std::string name = info.dli_fname;
    std::unique_ptr<char, decltype(&std::free)> real(realpath(name.c_str(), nullptr), &std::free);
    if (real) return real.get();
    std::string full;
    if (fullPathName(name, full)) return full;
    return name;
}

void *loadLibrary(const std::string &path) {
    if (path.empty()) return nullptr;
    // A bare name is looked for beside the library first, as RUNPATH $ORIGIN
    // would find it. Done by hand because a dlopen interposed by a tool (the
    // sanitizers' runtime, for one) searches with its own RUNPATH, not ours.
    if (path.find('/') == std::string::npos) {
        std::string self = moduleFileName();
        std::size_t slash = self.rfind('/');
        if (slash != std::string::npos) {
            std::string beside = self.substr(0, slash + 1) + path;
            if (fileExists(beside))
                if (void *library = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL)) return library;
        }
    }
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void *findSymbol(void *library, const char *name) {
    if (library == nullptr || name == nullptr) return nullptr;
    return dlsym(library, name);
}

std::string libraryFileName(void *library) {
    link_map *map = nullptr;
    if (library == nullptr || dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr)
        return std::string();
    return map->l_name;
}

void freeLibrary(void *library) {
    if (library != nullptr) dlclose(library);
}

}  // namespace orvane::platform
