#include "frame/Paths.h"

#include "platform/Platform.h"

#include <cstdlib>

namespace {

// Fixed from attachment to unloading.
std::string &moduleDirectory() {
    static std::string directory;
    return directory;
}

}  // namespace

void setModuleDirectory(const std::string &i_sFileName) {
    // The platform hands at most 1024 bytes of the name.
    std::string name = i_sFileName.substr(0, 1024);
    std::size_t slash = name.rfind('/');
    moduleDirectory() = slash == std::string::npos ? name : name.substr(0, slash + 1);
}

std::string getModuleDirectory() { return moduleDirectory(); }
std::string getWorkDirectory() {
    // Where the work copies go: the environment first (one process, one
    // run), then the installation's ini, then Work/ beside the library.
    std::string sFolder;
    if (const char *szFromEnvironment = std::getenv(kWorkDirectoryVariable)) sFolder = szFromEnvironment;
    if (sFolder.empty())
        sFolder = resolveLibraryPath(
            orvane::platform::iniReadString(kIniSection, kWorkDirectoryKey, "", getConfigurationFile(), 4096));
    if (sFolder.empty()) return moduleDirectory() + "Work/";
    if (sFolder.back() != '/') sFolder += '/';
    return sFolder;
}
std::string getModelesDirectory() { return moduleDirectory() + "Modeles/"; }

void makeFullPath(std::string &io_sPath) {
    std::string full;
    if (orvane::platform::fullPathName(io_sPath, full) && full.size() <= 259) io_sPath = full;
}

std::string getConfigurationFile() { return moduleDirectory() + kIniFileName; }

std::string resolveLibraryPath(const std::string &i_sValue) {
    if (i_sValue.compare(0, 2, "./") == 0) return moduleDirectory() + i_sValue.substr(2);
    if (i_sValue.compare(0, 3, "../") == 0) return moduleDirectory() + i_sValue;
    return i_sValue;
}

int readDebugSwitch() {
    return orvane::platform::iniReadInt(kIniSection, "DEBUG", 0, std::string("./") + kIniFileName);
}
