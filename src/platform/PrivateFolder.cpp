#include "platform/PrivateFolder.h"

#include "platform/Platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace orvane::platform {
namespace {

constexpr std::size_t kBlockSize = 1 << 16;

// A name of the folder itself, never a path that leaves it.
bool isPlainName(const std::string &i_sName) {
    return !i_sName.empty() && i_sName != "." && i_sName != ".." && i_sName.find('/') == std::string::npos;
}

bool isRegularOf(int i_iFd, std::uint64_t &o_iSize) {
    struct stat status {};
    if (fstat(i_iFd, &status) != 0 || !S_ISREG(status.st_mode)) return false;
    o_iSize = static_cast<std::uint64_t>(status.st_size);
    return true;
}

// Copies what is left of one descriptor into the other: blocks shared where
// the file system can, else copied in the kernel, else through a buffer.
bool copyData(int i_iFrom, int i_iTo) {
    if (ioctl(i_iTo, FICLONE, i_iFrom) == 0) return true;
    bool bInKernel = true;
    while (bInKernel) {
        const ssize_t iCopied = copy_file_range(i_iFrom, nullptr, i_iTo, nullptr, kBlockSize * 256, 0);
        if (iCopied > 0) continue;
        if (iCopied == 0) return true;
        if (errno == EINTR) continue;
        // Where the kernel cannot (another file system, an older kernel), the
        // buffer goes on from the offsets reached.
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP && errno != EPERM) return false;
        bInKernel = false;
    }
    std::vector<char> block(kBlockSize);
    for (;;) {
        const ssize_t iRead = ::read(i_iFrom, block.data(), block.size());
        if (iRead < 0 && errno == EINTR) continue;
        if (iRead <= 0) return iRead == 0;
        if (!writeWhole(i_iTo, block.data(), static_cast<std::size_t>(iRead))) return false;
    }
}

std::int64_t nanoseconds(const timespec &i_time) {
    return static_cast<std::int64_t>(i_time.tv_sec) * 1000000000 + static_cast<std::int64_t>(i_time.tv_nsec);
}

}  // namespace

PrivateFolder::~PrivateFolder() {
    if (m_iFd >= 0) close(m_iFd);
}

PrivateFolder::Refusal PrivateFolder::open(const std::string &i_sPath, bool i_bMake) {
    if (m_iFd >= 0) close(m_iFd);
    m_iFd = -1;
    // A final '/' would have the system follow a link that bears the name.
    std::string sPath = i_sPath;
    while (sPath.size() > 1 && sPath.back() == '/') sPath.pop_back();
    if (sPath.empty() || sPath[0] != '/') return Refusal::UNREADABLE;
    bool bMade = false;
    if (i_bMake) {
        const std::string sParent = sPath.substr(0, sPath.rfind('/'));
        if (!sParent.empty() && !isDirectory(sParent)) makePrivateDirectories(sParent);
        bMade = mkdir(sPath.c_str(), 0700) == 0;
    }
    const int fd = ::open(sPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return Refusal::MISSING;
        return errno == ELOOP || errno == ENOTDIR ? Refusal::NOT_A_FOLDER : Refusal::UNREADABLE;
    }
    struct stat status {};
    Refusal eRefusal = Refusal::NONE;
    if (fstat(fd, &status) != 0) eRefusal = Refusal::UNREADABLE;
    else if (!S_ISDIR(status.st_mode)) eRefusal = Refusal::NOT_A_FOLDER;
    else if (status.st_uid != geteuid()) eRefusal = Refusal::FOREIGN;
    // A folder just made has its owner's rights whatever the umask took.
    else if (bMade && fchmod(fd, 0700) != 0) eRefusal = Refusal::UNREADABLE;
    else if (!bMade && (status.st_mode & (S_IWGRP | S_IWOTH)) != 0) eRefusal = Refusal::WRITABLE_BY_OTHERS;
    if (eRefusal != Refusal::NONE) {
        close(fd);
        return eRefusal;
    }
    m_iFd = fd;
    return Refusal::NONE;
}

bool PrivateFolder::read(const std::string &i_sName, std::string &o_sBytes, std::size_t i_iLimit) const {
    o_sBytes.clear();
    if (m_iFd < 0 || !isPlainName(i_sName)) return false;
    const int fd = openat(m_iFd, i_sName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    std::uint64_t iSize = 0;
    bool bOk = isRegularOf(fd, iSize) && iSize <= i_iLimit;
    if (bOk) {
        o_sBytes.resize(static_cast<std::size_t>(iSize));
        std::size_t iDone = 0;
        while (bOk && iDone < o_sBytes.size()) {
            const ssize_t iRead = ::read(fd, &o_sBytes[iDone], o_sBytes.size() - iDone);
            if (iRead < 0 && errno == EINTR) continue;
            if (iRead <= 0) bOk = false;
            else iDone += static_cast<std::size_t>(iRead);
        }
    }
    close(fd);
    if (!bOk) o_sBytes.clear();
    return bOk;
}

int PrivateFolder::createTemporary(std::string &o_sName) const {
    return createExclusiveFileAt(m_iFd, kTemporaryPrefix, 0600, o_sName);
}

// Flushed to the disk before it takes its name: after a crash a name
// leads to the whole file or to none.
bool PrivateFolder::publishTemporary(int i_iFd, const std::string &i_sTemporary, bool i_bWritten,
                                     const std::string &i_sName) const {
    bool bOk = i_bWritten && fdatasync(i_iFd) == 0;
    if (close(i_iFd) != 0) bOk = false;
    if (bOk && renameat(m_iFd, i_sTemporary.c_str(), m_iFd, i_sName.c_str()) == 0) return true;
    unlinkat(m_iFd, i_sTemporary.c_str(), 0);
    return false;
}

bool PrivateFolder::publish(const std::string &i_sName, const std::string &i_sBytes) const {
    if (m_iFd < 0 || !isPlainName(i_sName)) return false;
    std::string sTemporary;
    const int fd = createTemporary(sTemporary);
    if (fd < 0) return false;
    return publishTemporary(fd, sTemporary, writeWhole(fd, i_sBytes.data(), i_sBytes.size()), i_sName);
}

bool PrivateFolder::publishCopyOf(const std::string &i_sName, const std::string &i_sFrom) const {
    if (m_iFd < 0 || !isPlainName(i_sName)) return false;
    const int iFrom = ::open(i_sFrom.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (iFrom < 0) return false;
    std::uint64_t iSize = 0;
    std::string sTemporary;
    const int fd = isRegularOf(iFrom, iSize) ? createTemporary(sTemporary) : -1;
    const bool bOk = fd >= 0 && publishTemporary(fd, sTemporary, copyData(iFrom, fd), i_sName);
    close(iFrom);
    return bOk;
}

bool PrivateFolder::placeAt(const std::string &i_sName, const std::string &i_sTo) const {
    if (m_iFd < 0 || !isPlainName(i_sName)) return false;
    const int iFrom = openat(m_iFd, i_sName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (iFrom < 0) return false;
    std::uint64_t iSize = 0;
    bool bOk = isRegularOf(iFrom, iSize);
    // A second name for the same file where the file system allows it:
    // nothing is ever written into a published file, so both names keep
    // its bytes; a name made through the descriptor is the file just checked.
    const std::string sDescriptor = "/proc/self/fd/" + std::to_string(iFrom);
    if (bOk && linkat(AT_FDCWD, sDescriptor.c_str(), AT_FDCWD, i_sTo.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        close(iFrom);
        return true;
    }
    const int iTo = bOk ? ::open(i_sTo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600) : -1;
    if (iTo >= 0) {
        std::uint64_t iCopied = 0;
        bOk = copyData(iFrom, iTo) && isRegularOf(iTo, iCopied) && iCopied == iSize;
        if (close(iTo) != 0) bOk = false;
        if (!bOk) unlink(i_sTo.c_str());
    } else {
        bOk = false;
    }
    close(iFrom);
    return bOk;
}

bool PrivateFolder::touch(const std::string &i_sName) const {
    return m_iFd >= 0 && isPlainName(i_sName) && utimensat(m_iFd, i_sName.c_str(), nullptr, AT_SYMLINK_NOFOLLOW) == 0;
}

std::vector<PrivateFolder::File> PrivateFolder::files() const {
    std::vector<File> vFiles;
    if (m_iFd < 0) return vFiles;
    // The listing reads from a descriptor of its own, from the start.
    const int fd = openat(m_iFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (dir == nullptr) {
        if (fd >= 0) close(fd);
        return vFiles;
    }
    while (const dirent *entry = readdir(dir)) {
        struct stat status {};
        if (fstatat(m_iFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)) continue;
        vFiles.push_back(File{entry->d_name, static_cast<std::uint64_t>(status.st_size), nanoseconds(status.st_mtim)});
    }
    closedir(dir);
    return vFiles;
}

bool PrivateFolder::remove(const std::string &i_sName) const {
    return m_iFd >= 0 && isPlainName(i_sName) && unlinkat(m_iFd, i_sName.c_str(), 0) == 0;
}

}  // namespace orvane::platform
