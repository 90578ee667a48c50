// The private folders of the work folder: made exclusively, locked by their
// owner while it lives, removed without following a link.
#include "platform/Platform.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace orvane::platform {

std::string makePrivateFolder(const std::string &i_sPrefix) {
    std::vector<char> name(i_sPrefix.begin(), i_sPrefix.end());
    for (const char c : std::string("XXXXXX")) name.push_back(c);
    name.push_back('\0');
    // mkdtemp makes the folder 0700.
    if (mkdtemp(name.data()) == nullptr) return std::string();
    return std::string(name.data());
}

int lockFolder(const std::string &i_sPath) {
    int fd = open(i_sPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    // The folder may have been removed (by a process that took its lock
    // first) between the open and the lock: the lock is only worth
    // something on the folder that still bears the name.
    struct stat held {
    }, named{};
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &held) != 0 || lstat(i_sPath.c_str(), &named) != 0 ||
        held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
        close(fd);
        return -1;
    }
    return fd;
}

void unlockFolder(int i_iFd) {
    if (i_iFd >= 0) close(i_iFd);
}

namespace {

int removeEntry(const char *i_szPath, const struct stat *, int i_iType, struct FTW *) {
    // Every entry goes; an error is found again by the folder's own removal.
    if (i_iType == FTW_DP || i_iType == FTW_D) rmdir(i_szPath);
    else unlink(i_szPath);
    return 0;
}

}  // namespace

bool removeTree(const std::string &i_sPath) {
    struct stat status {};
    if (i_sPath.empty() || lstat(i_sPath.c_str(), &status) != 0) return false;
    if (!S_ISDIR(status.st_mode)) return unlink(i_sPath.c_str()) == 0;
    // Depth first, links not followed, never into another file system.
    nftw(i_sPath.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
    return lstat(i_sPath.c_str(), &status) != 0 && errno == ENOENT;
}

std::string realFolder(const std::string &i_sPath) {
    std::unique_ptr<char, decltype(&std::free)> real(realpath(i_sPath.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

}  // namespace orvane::platform
