#include "frame/Paths.h"

#include "platform/Platform.h"

#include <cstdlib>

namespace {

// Fixed from attachment to unloading.
std::string &moduleDirectory() {
    static std::string directory;
    return directory;
}

// A WORK_DIR value that names a folder of the user's own: "~/rest" is in the
// home folder, "$XDG_CACHE_HOME/rest" in the user's cache folder (the variable
// when it holds an absolute path, as the XDG base directory rules want, else
// ~/.cache). False when the value is not of that form; o_sFolder stays empty
// when it is but the process has no home folder.
bool isUserFolder(const std::string &i_sValue, std::string &o_sFolder) {
    constexpr const char kHome[] = "~/";
    constexpr const char kCache[] = "$XDG_CACHE_HOME/";
    std::string sBase, sRest;
    if (i_sValue.compare(0, sizeof kHome - 1, kHome) == 0) {
        sRest = i_sValue.substr(sizeof kHome - 1);
        sBase = orvane::platform::homeDirectory();
    } else if (i_sValue.compare(0, sizeof kCache - 1, kCache) == 0) {
        sRest = i_sValue.substr(sizeof kCache - 1);
        const char *szCache = std::getenv("XDG_CACHE_HOME");
        if (szCache != nullptr && szCache[0] == '/') sBase = szCache;
        else if (!(sBase = orvane::platform::homeDirectory()).empty()) sBase += "/.cache";
    } else {
        return false;
    }
    o_sFolder.clear();
    if (sBase.empty()) return true;
    if (sBase.back() != '/') sBase += '/';
    o_sFolder = sBase + sRest;
    return true;
}

}  // namespace

void setModuleDirectory(const std::string &i_sFileName) {
    // The platform hands at most 1024 bytes of the name.
    std::string name = i_sFileName.substr(0, 1024);
    std::size_t slash = name.rfind('/');
    moduleDirectory() = slash == std::string::npos ? name : name.substr(0, slash + 1);
}

std::string getModuleDirectory() { return moduleDirectory(); }

std::string folderOfSetting(const std::string &i_sValue) {
    std::string sOwn;
    if (!isUserFolder(i_sValue, sOwn)) return resolveLibraryPath(i_sValue);
    // A shared installation gives each user a folder of their own, which
    // nobody else can read; it is made on first use.
    if (!sOwn.empty() && !orvane::platform::isDirectory(sOwn)) orvane::platform::makePrivateDirectories(sOwn);
    return sOwn;
}
std::string getWorkDirectory() {
    // Where the work copies go: the environment first (one process, one
    // run), then the installation's ini, then Work/ beside the library.
    std::string sFolder;
    if (const char *szFromEnvironment = std::getenv(kWorkDirectoryVariable)) sFolder = szFromEnvironment;
    if (sFolder.empty())
        sFolder = folderOfSetting(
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
