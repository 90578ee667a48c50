// Paths, directory listing and the tests of files.
#include "platform/Platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::platform {

// Works on the text alone: the path need not exist and links are not resolved, so "/a/link/.."
// becomes "/a" wherever the link leads. fullPath is written only on success.
bool fullPathName(const std::string &path, std::string &fullPath) {
    if (path.empty()) return false;
    std::string joined;
    if (path[0] == '/') {
        joined = path;
    } else {
        std::vector<char> cwd(4096);
        // ERANGE means the buffer is too short: it doubles from 4096 bytes, and any other error,
        // or a buffer already above 1 MiB, ends the call.
        while (getcwd(cwd.data(), cwd.size()) == nullptr) {
            if (errno != ERANGE || cwd.size() > (1u << 20)) return false;
            cwd.resize(cwd.size() * 2);
        }
        joined = std::string(cwd.data()) + "/" + path;
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Empty parts and "." are dropped and ".." removes the part before it: "/a/./b//../c" leaves a
    // and c, hence "/a/c".
    while (start <= joined.size()) {
        std::size_t slash = joined.find('/', start);
        if (slash == std::string::npos) slash = joined.size();
        std::string part = joined.substr(start, slash - start);
        if (part == "..") {
            // At the root there is nothing to remove, so "/../a" gives "/a".
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    std::string result;
    for (const std::string &part : parts) result += "/" + part;
    if (result.empty()) result = "/";
    // A trailing separator names a directory and is kept, as Windows does.
    char last = path.back();
    if ((last == '/') && result.back() != '/') result += '/';
    fullPath = result;
    return true;
}

namespace {

// The names of a directory that match the pattern (fnmatch flags) and whose
// status (stat or lstat) the test accepts, sorted by byte order.
template <typename Accept>
std::vector<std::string> namesIn(const std::string &i_sDirectory, const std::string &i_sPattern, int i_iFlags,
                                 bool i_bFollowLinks, Accept i_accept) {
    std::vector<std::string> names;
    // An empty directory name lists the current one, while the prefix stays empty so that the
    // paths tested below remain relative to it.
    DIR *dir = opendir(i_sDirectory.empty() ? "." : i_sDirectory.c_str());
    if (dir == nullptr) return names;
    std::string prefix = i_sDirectory;
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    while (dirent *entry = readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (fnmatch(i_sPattern.c_str(), name, i_iFlags) != 0) continue;
        struct stat info {};
        const std::string path = prefix + name;
        // An entry whose status cannot be read, such as a dangling link when links are followed,
        // is skipped and the listing goes on.
        if ((i_bFollowLinks ? stat(path.c_str(), &info) : lstat(path.c_str(), &info)) != 0 || !i_accept(info)) continue;
        names.emplace_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// Matches names without regard to case and follows links, so a link to a regular file is listed.
std::vector<std::string> listDirectory(const std::string &directory, const std::string &pattern) {
    return namesIn(directory, pattern, FNM_CASEFOLD, true,
                   [](const struct stat &info) { return S_ISREG(info.st_mode); });
}

// Matches case exactly and looks at the entry itself, so a link to a folder is left out.
std::vector<std::string> listFolders(const std::string &i_sDirectory, const std::string &i_sPattern) {
    return namesIn(i_sDirectory, i_sPattern, 0, false, [](const struct stat &info) { return S_ISDIR(info.st_mode); });
}

// Unlinking a symbolic link removes the link, not its target; a missing file answers false.
bool deleteFile(const std::string &path) { return !path.empty() && unlink(path.c_str()) == 0; }

// True only for a regular file, links followed, that the process's real user may read: a directory
// answers false.
bool fileExists(const std::string &path) {
    if (path.empty()) return false;
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), R_OK) == 0;
}

bool isDirectory(const std::string &path) {
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Links are followed, so the stamp is the target's. When the status cannot be read, the stamp goes
// back as constructed, without present being set here.
FileStamp fileStamp(const std::string &path) {
    FileStamp stamp;
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0) return stamp;
    // Widened to 64 bits before the product: 2 s and 5 ns give 2000000005.
    auto nanoseconds = [](const timespec &i_time) {
        return static_cast<std::int64_t>(i_time.tv_sec) * 1000000000 + static_cast<std::int64_t>(i_time.tv_nsec);
    };
    stamp.present = true;
    stamp.device = static_cast<std::uint64_t>(info.st_dev);
    stamp.inode = static_cast<std::uint64_t>(info.st_ino);
    stamp.size = static_cast<std::uint64_t>(info.st_size);
    stamp.modified = nanoseconds(info.st_mtim);
    stamp.changed = nanoseconds(info.st_ctim);
    return stamp;
}

}  // namespace orvane::platform
