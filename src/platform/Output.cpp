// The output writer: a target looked at first, its bytes staged, every
// write checked, the staging published whole or not at all.
#include "platform/Output.h"

#include "platform/Platform.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace orvane::platform {
namespace {

constexpr std::size_t kBlockSize = 1 << 16;
// A link that leads to a link that leads ... is given up on where the
// system gives up on it.
constexpr int kMaxLinks = 40;
// The temporary is named after the file, eight bytes longer ("." before,
// ".XXXXXX" after): a longer name is cut, so that the temporary's still
// fits the 255 bytes of a file name.
constexpr std::size_t kLongestBase = 200;

FileIdentity identityOfStatus(const struct stat &i_status) {
    FileIdentity identity;
    identity.device = static_cast<std::uint64_t>(i_status.st_dev);
    identity.inode = static_cast<std::uint64_t>(i_status.st_ino);
    identity.known = true;
    return identity;
}

std::string folderOf(const std::string &i_sPath) {
    std::size_t slash = i_sPath.rfind('/');
    return slash == std::string::npos ? std::string() : i_sPath.substr(0, slash + 1);
}

// The path a symbolic link finally leads to (which need not exist), by the
// rules the system follows: a relative link is read from the link's own
// folder. False for a loop or a link that cannot be read.
bool followLinks(const std::string &i_sLink, std::string &o_sEnd, int &o_iError) {
    std::string current = i_sLink;
    for (int i = 0; i < kMaxLinks; ++i) {
        std::vector<char> buffer(4096);
        ssize_t length = readlink(current.c_str(), buffer.data(), buffer.size());
        if (length < 0 || static_cast<std::size_t>(length) >= buffer.size()) {
            o_iError = length < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        std::string next(buffer.data(), static_cast<std::size_t>(length));
        if (next.empty() || next[0] != '/') next = folderOf(current) + next;
        struct stat status {};
        if (lstat(next.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            o_sEnd = next;
            return true;
        }
        current = next;
    }
    o_iError = ELOOP;
    return false;
}

OutputTarget::Kind kindOfStatus(const struct stat &i_status) {
    if (S_ISREG(i_status.st_mode)) return OutputTarget::Kind::FILE;
    if (S_ISDIR(i_status.st_mode)) return OutputTarget::Kind::FOLDER;
    if (S_ISCHR(i_status.st_mode) || S_ISFIFO(i_status.st_mode) || S_ISSOCK(i_status.st_mode))
        return OutputTarget::Kind::STREAM;
    // A block device is a disk: never an output.
    return OutputTarget::Kind::UNUSABLE;
}

void describeExisting(const struct stat &i_status, const std::string &i_sFile, OutputTarget &io_target) {
    io_target.kind = kindOfStatus(i_status);
    io_target.sFile = i_sFile;
    io_target.identity = identityOfStatus(i_status);
    io_target.iMode = static_cast<std::uint32_t>(i_status.st_mode & 07777);
    io_target.iOwner = static_cast<std::uint32_t>(i_status.st_uid);
    io_target.iGroup = static_cast<std::uint32_t>(i_status.st_gid);
    if (io_target.kind == OutputTarget::Kind::UNUSABLE) io_target.iError = ENOTSUP;
}

// Six letters for a new name: distinct names, not secrets (O_EXCL makes
// them safe).
std::string randomLetters() {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6] = {};
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        static std::atomic<unsigned> s_iCounter{0};
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        unsigned value = static_cast<unsigned>(now.tv_nsec) ^ (static_cast<unsigned>(getpid()) << 12) ^ ++s_iCounter;
        for (unsigned char &byte : bytes) {
            byte = static_cast<unsigned char>(value);
            value = value * 1103515245u + 12345u;
        }
    }
    std::string letters;
    for (unsigned char byte : bytes) letters += kLetters[byte % (sizeof kLetters - 1)];
    return letters;
}

// Writes all the bytes, through short writes and interruptions.
bool writeAll(int i_iFd, const char *i_pBytes, std::size_t i_iLength, bool i_bSocket) {
    while (i_iLength > 0) {
        ssize_t written =
            i_bSocket ? send(i_iFd, i_pBytes, i_iLength, MSG_NOSIGNAL) : ::write(i_iFd, i_pBytes, i_iLength);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = EIO;
            return false;
        }
        i_pBytes += written;
        i_iLength -= static_cast<std::size_t>(written);
    }
    return true;
}

// A pipe whose reader went away raises SIGPIPE, which would end the host:
// the signal is held back while the stream is written, and one it raised is
// taken off again.
class HeldBrokenPipe {
public:
    HeldBrokenPipe() {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        m_bWasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe, &m_saved);
    }
    ~HeldBrokenPipe() {
        sigset_t pending;
        sigpending(&pending);
        if (!m_bWasPending && sigismember(&pending, SIGPIPE) == 1) {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            const timespec none{0, 0};
            while (sigtimedwait(&pipe, nullptr, &none) < 0 && errno == EINTR) {}
        }
        pthread_sigmask(SIG_SETMASK, &m_saved, nullptr);
    }
    HeldBrokenPipe(const HeldBrokenPipe &) = delete;
    HeldBrokenPipe &operator=(const HeldBrokenPipe &) = delete;

private:
    sigset_t m_saved;
    bool m_bWasPending = false;
};

int connectToSocket(const std::string &i_sPath) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (i_sPath.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, i_sPath.c_str(), i_sPath.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

}  // namespace

FileIdentity identityOf(const std::string &i_sPath) {
    struct stat status {};
    if (i_sPath.empty() || stat(i_sPath.c_str(), &status) != 0) return FileIdentity{};
    return identityOfStatus(status);
}

bool writeWhole(int i_iFd, const char *i_pBytes, std::size_t i_iLength) {
    return writeAll(i_iFd, i_pBytes, i_iLength, false);
}

int createExclusiveFileAt(int i_iFolderFd, const std::string &i_sPrefix, unsigned i_iMode, std::string &o_sName) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = i_sPrefix + randomLetters();
        int fd = openat(i_iFolderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, i_iMode);
        if (fd >= 0) {
            o_sName = name;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

int createExclusiveFile(const std::string &i_sPrefix, unsigned i_iMode, std::string &o_sPath) {
    return createExclusiveFileAt(AT_FDCWD, i_sPrefix, i_iMode, o_sPath);
}

int createPrivateTemporary(std::string &o_sPath) {
    const char *szFolder = std::getenv("TMPDIR");
    std::string folder = szFolder != nullptr && szFolder[0] == '/' ? szFolder : "/tmp";
    if (folder.back() != '/') folder += '/';
    return createExclusiveFile(folder + "orvane-", 0600, o_sPath);
}

OutputTarget inspectOutput(const std::string &i_sPath) {
    OutputTarget target;
    target.sGiven = i_sPath;
    target.sFile = i_sPath;
    if (i_sPath.empty()) {
        target.iError = ENOENT;
        return target;
    }
    struct stat own {};
    if (lstat(i_sPath.c_str(), &own) != 0) {
        target.iError = errno;
        if (errno == ENOENT) target.kind = OutputTarget::Kind::NEW_FILE;
        return target;
    }
    if (!S_ISLNK(own.st_mode)) {
        describeExisting(own, i_sPath, target);
        return target;
    }
    std::string end;
    if (!followLinks(i_sPath, end, target.iError)) return target;
    struct stat reached {};
    if (stat(i_sPath.c_str(), &reached) != 0) {
        // A link to nothing: the file it names is created.
        target.iError = errno;
        if (errno == ENOENT) {
            target.kind = OutputTarget::Kind::NEW_FILE;
            target.sFile = end;
        }
        return target;
    }
    struct stat atEnd {};
    if (stat(end.c_str(), &atEnd) == 0 && identityOfStatus(atEnd) == identityOfStatus(reached)) {
        describeExisting(reached, end, target);
        // A device or a pipe is opened through the link itself.
        if (target.kind == OutputTarget::Kind::STREAM) target.sFile = i_sPath;
        return target;
    }
    // The link names no path of the file it reaches (a descriptor of
    // /proc/self/fd): only the link itself leads there.
    describeExisting(reached, i_sPath, target);
    if (target.kind == OutputTarget::Kind::FILE) target.kind = OutputTarget::Kind::OPEN_FILE;
    return target;
}

OutputFile::OutputFile(LineEnds i_eLineEnds, bool i_bPrivate) : m_eLineEnds(i_eLineEnds), m_bPrivate(i_bPrivate) {}

OutputFile::~OutputFile() {
    abandon();
    delete[] m_pBlock;
}

bool OutputFile::fail(int i_iError) {
    if (m_iError == 0) m_iError = i_iError != 0 ? i_iError : EIO;
    return false;
}

bool OutputFile::open(const OutputTarget &i_target) {
    abandon();
    m_target = i_target;
    m_sStaging.clear();
    m_bFinished = m_bCommitted = false;
    m_cPrevious = '\r';
    m_iUsed = 0;
    m_iStaged = 0;
    m_iError = 0;
    using Kind = OutputTarget::Kind;
    switch (m_target.kind) {
    case Kind::FOLDER:
        return fail(EISDIR);
    case Kind::UNUSABLE:
        return fail(m_target.iError);
    case Kind::FILE:
        // Renaming over a file would bypass its own permissions.
        if (faccessat(AT_FDCWD, m_target.sFile.c_str(), W_OK, AT_EACCESS) != 0) return fail(errno);
        break;
    default:
        break;
    }
    if (m_target.kind == Kind::FILE || m_target.kind == Kind::NEW_FILE) {
        const std::string folder = folderOf(m_target.sFile);
        std::string base = m_target.sFile.substr(folder.size());
        if (base.size() > kLongestBase) base.resize(kLongestBase);
        // A file replaced keeps its modes; a new one gets what a new file gets.
        const unsigned iMode = m_target.kind == Kind::NEW_FILE && !m_bPrivate ? 0666 : 0600;
        // A file in a folder that takes no new file cannot be replaced whole:
        // written in place, it could be left half written.
        m_iFd = createExclusiveFile(folder + "." + base + ".", iMode, m_sStaging);
        if (m_iFd < 0) {
            m_sStaging.clear();
            return fail(errno);
        }
        if (m_target.kind == Kind::FILE) {
            if (fchmod(m_iFd, static_cast<mode_t>(m_target.iMode)) != 0) {
                fail(errno);
                abandon();
                return false;
            }
            // Only root gives a file away: elsewhere the replacement is the
            // writer's, as an editor's is.
            if (m_target.iOwner != geteuid() || m_target.iGroup != getegid())
                (void)!fchown(m_iFd, static_cast<uid_t>(m_target.iOwner), static_cast<gid_t>(m_target.iGroup));
        }
    }
    if (m_iFd < 0) {
        m_iFd = createPrivateTemporary(m_sStaging);
        if (m_iFd < 0) {
            m_sStaging.clear();
            return fail(errno);
        }
    }
    if (m_pBlock == nullptr) m_pBlock = new char[kBlockSize];
    return true;
}

bool OutputFile::flushBlock() {
    if (m_iUsed == 0) return !failed();
    const std::size_t iLength = m_iUsed;
    m_iUsed = 0;
    if (failed()) return false;
    if (!writeAll(m_iFd, m_pBlock, iLength, false)) return fail(errno);
    m_iStaged += iLength;
    return true;
}

void OutputFile::put(const char *i_pBytes, std::size_t i_iLength) {
    while (i_iLength > 0) {
        if (m_iUsed == kBlockSize && !flushBlock()) return;
        std::size_t iTaken = std::min(i_iLength, kBlockSize - m_iUsed);
        std::memcpy(m_pBlock + m_iUsed, i_pBytes, iTaken);
        m_iUsed += iTaken;
        i_pBytes += iTaken;
        i_iLength -= iTaken;
    }
}

bool OutputFile::write(const char *i_pBytes, std::size_t i_iLength) {
    if (m_iFd < 0) return fail(EBADF);
    if (failed()) return false;
    if (i_iLength == 0) return true;
    if (m_eLineEnds == LineEnds::KEPT) {
        put(i_pBytes, i_iLength);
        return !failed();
    }
    const char *cursor = i_pBytes;
    const char *end = i_pBytes + i_iLength;
    while (cursor < end) {
        const char *lineFeed =
            static_cast<const char *>(std::memchr(cursor, '\n', static_cast<std::size_t>(end - cursor)));
        if (lineFeed == nullptr) {
            put(cursor, static_cast<std::size_t>(end - cursor));
            break;
        }
        put(cursor, static_cast<std::size_t>(lineFeed - cursor));
        const char cBefore = lineFeed == i_pBytes ? m_cPrevious : lineFeed[-1];
        if (m_eLineEnds == LineEnds::TEXT_MODE || cBefore != '\r') put("\r\n", 2);
        else put("\n", 1);
        cursor = lineFeed + 1;
    }
    m_cPrevious = end[-1];
    return !failed();
}

bool OutputFile::finish() {
    if (m_bFinished) return !failed();
    if (m_iFd < 0) return fail(EBADF);
    flushBlock();
    if (close(m_iFd) != 0) fail(errno);
    m_iFd = -1;
    m_bFinished = true;
    return !failed();
}

bool OutputFile::copyStagingInto(int i_iFd) {
    int iStaged = ::open(m_sStaging.c_str(), O_RDONLY | O_CLOEXEC);
    if (iStaged < 0) return fail(errno);
    struct stat status {};
    const bool bSocket = fstat(i_iFd, &status) == 0 && S_ISSOCK(status.st_mode);
    std::vector<char> block(kBlockSize);
    bool bOk = true;
    for (;;) {
        ssize_t got = read(iStaged, block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) bOk = fail(errno);
        if (got <= 0) break;
        if (!writeAll(i_iFd, block.data(), static_cast<std::size_t>(got), bSocket)) {
            bOk = fail(errno);
            break;
        }
    }
    close(iStaged);
    return bOk;
}

bool OutputFile::commit() {
    if (!m_bFinished && !finish()) return false;
    if (failed() || m_bCommitted) return !failed();
    using Kind = OutputTarget::Kind;
    if (m_target.kind == Kind::FILE || m_target.kind == Kind::NEW_FILE) {
        if (rename(m_sStaging.c_str(), m_target.sFile.c_str()) != 0) return fail(errno);
        m_sStaging.clear();
        m_bCommitted = true;
        return true;
    }
    // A stream, or a file that only a link leads to: written into.
    HeldBrokenPipe held;
    struct stat status {};
    int fd = -1;
    if (m_target.kind == Kind::STREAM && stat(m_target.sFile.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) {
        fd = connectToSocket(m_target.sFile);
    } else {
        const int iFlags = O_WRONLY | O_NOCTTY | O_CLOEXEC | (m_target.kind == Kind::OPEN_FILE ? O_TRUNC : 0);
        do {
            fd = ::open(m_target.sFile.c_str(), iFlags);
        } while (fd < 0 && errno == EINTR);
    }
    if (fd < 0) return fail(errno);
    bool bOk = copyStagingInto(fd);
    if (close(fd) != 0 && bOk) bOk = fail(errno);
    unlink(m_sStaging.c_str());
    m_sStaging.clear();
    m_bCommitted = true;
    return bOk;
}

bool copyInto(const std::string &i_sFrom, OutputFile &io_output) {
    int fd = ::open(i_sFrom.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::vector<char> block(kBlockSize);
    bool bOk = true;
    for (;;) {
        ssize_t got = read(fd, block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            bOk = got == 0;
            break;
        }
        if (!io_output.write(block.data(), static_cast<std::size_t>(got))) {
            bOk = false;
            break;
        }
    }
    close(fd);
    return bOk;
}

void OutputFile::abandon() {
    if (m_iFd >= 0) {
        close(m_iFd);
        m_iFd = -1;
    }
    if (!m_bCommitted && !m_sStaging.empty()) unlink(m_sStaging.c_str());
    m_sStaging.clear();
    m_iUsed = 0;
}

}  // namespace orvane::platform
