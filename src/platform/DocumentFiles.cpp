// The files a document names: what they are and where they really lie, so
// that the library reads only those its rules allow.
#include "platform/Platform.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace orvane::platform {

std::string realPath(const std::string &path) {
    if (path.empty()) return std::string();
    char *resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return std::string();
    std::string result(resolved);
    std::free(resolved);
    return result;
}

namespace {

bool isKernelFileSystem(int descriptor) {
    struct statfs info {};
    if (::fstatfs(descriptor, &info) != 0) return true;
    return info.f_type == PROC_SUPER_MAGIC || info.f_type == SYSFS_MAGIC;
}

// The path the system gives the open file; the path that was opened, its
// links resolved, where /proc cannot tell.
std::string pathOfDescriptor(int descriptor, const std::string &opened) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    char target[PATH_MAX];
    ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length > 0 && target[0] == '/') return std::string(target, static_cast<std::size_t>(length));
    return realPath(opened);
}

}  // namespace

OpenedFile openRegularFile(const std::string &path) {
    OpenedFile file;
    struct stat before {};
    if (path.empty() || ::stat(path.c_str(), &before) != 0) return file;
    if (!S_ISREG(before.st_mode)) {
        file.kind = FileKind::SPECIAL;
        return file;
    }
    // Should the path have become a FIFO or a device since, the open neither
    // waits for a writer nor makes a terminal the process's own.
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0) return file;
    struct stat after {};
    if (::fstat(descriptor, &after) != 0 || !S_ISREG(after.st_mode)) {
        file.kind = FileKind::SPECIAL;
        ::close(descriptor);
        return file;
    }
    if (isKernelFileSystem(descriptor)) {
        file.kind = FileKind::SYSTEM;
        ::close(descriptor);
        return file;
    }
    // Reads of a regular file never block; the flag only served the open.
    int flags = ::fcntl(descriptor, F_GETFL);
    if (flags >= 0) ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
    file.descriptor = descriptor;
    file.kind = FileKind::REGULAR;
    file.realPath = pathOfDescriptor(descriptor, path);
    file.identity.device = static_cast<std::uint64_t>(after.st_dev);
    file.identity.inode = static_cast<std::uint64_t>(after.st_ino);
    file.identity.known = true;
    file.size = static_cast<std::uint64_t>(after.st_size);
    return file;
}

void closeDescriptor(int descriptor) {
    if (descriptor >= 0) ::close(descriptor);
}

}  // namespace orvane::platform
