#include "frame/WorkFolder.h"

#include "frame/Paths.h"
#include "frame/Trace.h"
#include "frame/TranslationCache.h"
#include "platform/Platform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// A run folder: where it lies, the descriptor that holds its lock, and the
// process that made it (a forked child inherits the parent's, which stay
// the parent's).
struct RunFolder {
    std::string sWorkFolder;
    std::string sPath;  // without a final '/'
    int iLock = -1;
    pid_t iOwner = 0;
};

// What this module holds: a run folder for each work folder used, the
// first made on first use, and the companions' files. Reached under the
// exports' lock; made on first use and freed when the library is unloaded,
// after its run folders went (whatever the order of the other objects'
// destruction).
struct WorkFolderState {
    std::vector<RunFolder> vRunFolders;
    std::vector<std::string> vInstallationFiles;
};
WorkFolderState *g_pState = nullptr;

WorkFolderState &state() {
    if (g_pState == nullptr) g_pState = new WorkFolderState();
    return *g_pState;
}

std::vector<RunFolder> &runFolders() { return state().vRunFolders; }
std::vector<std::string> &installationFiles() { return state().vInstallationFiles; }

std::string runPrefix() { return "orvane-" + std::to_string(getpid()) + "."; }

// The folders inherited from the process that forked this one are not
// ours to use or remove.
std::vector<RunFolder> &ownRunFolders() {
    std::vector<RunFolder> &folders = runFolders();
    const pid_t self = getpid();
    for (auto it = folders.begin(); it != folders.end();) {
        if (it->iOwner == self) {
            ++it;
            continue;
        }
        orvane::platform::unlockFolder(it->iLock);
        it = folders.erase(it);
    }
    return folders;
}

bool lies(const std::string &i_sReal, const std::string &i_sFolder) {
    return !i_sFolder.empty() && i_sReal.compare(0, i_sFolder.size(), i_sFolder) == 0 &&
           (i_sReal.size() == i_sFolder.size() || i_sReal[i_sFolder.size()] == '/');
}

std::string folderPart(const std::string &i_sPath) {
    std::size_t slash = i_sPath.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : i_sPath.substr(0, slash);
}

}  // namespace

std::string getRunDirectory() {
    const std::string sWork = getWorkDirectory();
    std::vector<RunFolder> &folders = ownRunFolders();
    for (const RunFolder &folder : folders)
        if (folder.sWorkFolder == sWork && orvane::platform::isDirectory(folder.sPath)) return folder.sPath + "/";
    // A cleaner that took the lock of a folder just made (before this
    // process held it) removes it: then another one is made.
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::string sPath = orvane::platform::makePrivateFolder(sWork + runPrefix());
        if (sPath.empty()) break;
        int iLock = orvane::platform::lockFolder(sPath);
        if (iLock < 0) continue;
        folders.push_back(RunFolder{sWork, sPath, iLock, getpid()});
        return sPath + "/";
    }
    traceStr("Work folder %s cannot be written: set ORVANE_WORK_DIR, or WORK_DIR in [GENERAL] of Orvane.ini\n",
             sWork.c_str());
    return std::string();
}

bool workFolderFileFor(const std::string &i_sPath, std::string &o_sPath) {
    constexpr const char kFileScheme[] = "file://";
    std::string sPath = i_sPath;
    if (sPath.compare(0, sizeof kFileScheme - 1, kFileScheme) == 0) sPath.erase(0, sizeof kFileScheme - 1);
    for (const RunFolder &folder : ownRunFolders()) {
        const std::string sPrefix = folder.sPath + "/";
        if (sPath.size() <= sPrefix.size() || sPath.compare(0, sPrefix.size(), sPrefix) != 0) continue;
        struct stat status {};
        if (lstat(sPath.c_str(), &status) == 0) return false;
        o_sPath = folder.sWorkFolder + sPath.substr(sPrefix.size());
        return true;
    }
    return false;
}

bool workFolderOfRunFolder(const std::string &i_sFolder, std::string &o_sWorkFolder) {
    std::string sFolder = i_sFolder;
    while (sFolder.size() > 1 && sFolder.back() == '/') sFolder.pop_back();
    for (const RunFolder &folder : ownRunFolders()) {
        if (folder.sPath != sFolder) continue;
        o_sWorkFolder = folder.sWorkFolder;
        return true;
    }
    return false;
}

void cleanWorkDirectory() {
    const std::string sWork = getWorkDirectory();
    // This process's copies: nothing of the workflow is open any more.
    for (const RunFolder &folder : ownRunFolders()) {
        if (folder.sWorkFolder != sWork) continue;
        for (const std::string &sName : orvane::platform::listDirectory(folder.sPath, "*"))
            orvane::platform::deleteFile(folder.sPath + "/" + sName);
    }
    // A run folder whose lock can be taken has no process any more.
    for (const std::string &sName : orvane::platform::listFolders(sWork, "orvane-*.*")) {
        bool bOwn = false;
        for (const RunFolder &folder : ownRunFolders()) bOwn = bOwn || folder.sPath == sWork + sName;
        if (bOwn) continue;
        int iLock = orvane::platform::lockFolder(sWork + sName);
        if (iLock < 0) continue;
        orvane::platform::removeTree(sWork + sName);
        orvane::platform::unlockFolder(iLock);
    }
    // What earlier versions left at the top: translated templates first,
    // then translated sources.
    for (const char *szPattern : {"*.xsl.*", "*.trd.*"})
        for (const std::string &sName : orvane::platform::listDirectory(sWork, szPattern))
            orvane::platform::deleteFile(sWork + sName);
}

void removeRunDirectories() {
    for (RunFolder &folder : ownRunFolders()) {
        orvane::platform::removeTree(folder.sPath);
        orvane::platform::unlockFolder(folder.iLock);
        folder.iLock = -1;
    }
    delete g_pState;
    g_pState = nullptr;
}

void registerInstallationFile(const std::string &i_sPath) {
    if (!i_sPath.empty()) installationFiles().push_back(i_sPath);
}

OutputRefusal refusalOf(const orvane::platform::OutputTarget &i_target, const std::vector<std::string> &i_vInputs) {
    using orvane::platform::identityOf;
    if (i_target.identity.known) {
        for (const std::string &sInput : i_vInputs)
            if (identityOf(sInput) == i_target.identity) return OutputRefusal::INPUT;
        // The library by the file it was loaded from, and by its name in
        // its folder (the links of the standard layout lead to the same file).
        for (const std::string &sFile :
             {orvane::platform::moduleFileName(), getModuleDirectory() + "libOrvane_lib.so", getConfigurationFile()})
            if (identityOf(sFile) == i_target.identity) return OutputRefusal::INSTALLATION;
        for (const std::string &sFile : installationFiles())
            if (identityOf(sFile) == i_target.identity) return OutputRefusal::INSTALLATION;
    }
    // Where the file is created or replaced, links resolved.
    const std::string sReal = orvane::platform::realFolder(folderPart(i_target.sFile));
    if (sReal.empty()) return OutputRefusal::NONE;
    if (lies(sReal, orvane::platform::realFolder(getModelesDirectory()))) return OutputRefusal::INSTALLATION;
    for (const RunFolder &folder : ownRunFolders())
        if (lies(sReal, orvane::platform::realFolder(folder.sPath))) return OutputRefusal::WORK_COPY;
    // The cache's copies are work copies of every process of the user.
    const std::string sCache = translationCacheFolder();
    if (!sCache.empty() && lies(sReal, orvane::platform::realFolder(sCache))) return OutputRefusal::WORK_COPY;
    return OutputRefusal::NONE;
}

void traceRefusal(const std::string &i_sTarget, OutputRefusal i_eRefusal) {
    switch (i_eRefusal) {
    case OutputRefusal::NONE:
        return;
    case OutputRefusal::INPUT:
        traceStr("Refus: le fichier de sortie %s est un fichier en entree\n", i_sTarget.c_str());
        return;
    case OutputRefusal::INSTALLATION:
        traceStr("Refus: le fichier de sortie %s est un fichier de l'installation\n", i_sTarget.c_str());
        return;
    case OutputRefusal::WORK_COPY:
        traceStr("Refus: le fichier de sortie %s est une copie de travail en cours\n", i_sTarget.c_str());
        return;
    }
}
