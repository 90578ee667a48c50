// The user's home folder and the private folders made in it.
#include "platform/Platform.h"

#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace orvane::platform {

std::string homeDirectory() {
    const char *szHome = std::getenv("HOME");
    if (szHome != nullptr && szHome[0] == '/') return szHome;
    // No usable HOME (a service, a cleared environment): the user database.
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') return std::string();
    return found->pw_dir;
}

bool makePrivateDirectories(const std::string &path) {
    if (path.empty() || path[0] != '/') return false;
    // Each level from the root down; mkdir answers EEXIST for those there.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string level = path.substr(0, slash);
        if (!level.empty() && level.back() != '/' && mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    return isDirectory(path);
}

}  // namespace orvane::platform
