// Paths, directory listing and whole-file operations.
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

bool fullPathName(const std::string &path, std::string &fullPath) {
    if (path.empty()) return false;
    std::string joined;
    if (path[0] == '/') {
        joined = path;
    } else {
        std::vector<char> cwd(4096);
        while (getcwd(cwd.data(), cwd.size()) == nullptr) {
            if (errno != ERANGE || cwd.size() > (1u << 20)) return false;
            cwd.resize(cwd.size() * 2);
        }
        joined = std::string(cwd.data()) + "/" + path;
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= joined.size()) {
        std::size_t slash = joined.find('/', start);
        if (slash == std::string::npos) slash = joined.size();
        std::string part = joined.substr(start, slash - start);
        if (part == "..") {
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

std::vector<std::string> listDirectory(const std::string &directory, const std::string &pattern) {
    std::vector<std::string> names;
    DIR *dir = opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) return names;
    std::string prefix = directory;
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    while (dirent *entry = readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (fnmatch(pattern.c_str(), name, FNM_CASEFOLD) != 0) continue;
        struct stat info {};
        if (stat((prefix + name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        names.emplace_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

bool copyContents(int in, int out) {
    std::vector<char> block(1 << 16);
    for (;;) {
        ssize_t got = read(in, block.data(), block.size());
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        ssize_t done = 0;
        while (done < got) {
            ssize_t put = write(out, block.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            done += put;
        }
    }
}

}  // namespace

bool copyFile(const std::string &from, const std::string &to) {
    if (from.empty() || to.empty() || sameFile(from, to)) return false;
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat info {};
    if (fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(in);
        return false;
    }
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        close(in);
        return false;
    }
    bool ok = copyContents(in, out);
    close(in);
    if (close(out) != 0) ok = false;
    return ok;
}

bool moveFile(const std::string &from, const std::string &to) {
    if (from.empty() || to.empty()) return false;
    if (rename(from.c_str(), to.c_str()) == 0) return true;
    if (errno != EXDEV) return false;
    if (!copyFile(from, to)) return false;
    return unlink(from.c_str()) == 0;
}

bool deleteFile(const std::string &path) { return !path.empty() && unlink(path.c_str()) == 0; }

bool fileExists(const std::string &path) {
    if (path.empty()) return false;
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), R_OK) == 0;
}

bool isDirectory(const std::string &path) {
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool fileSize(const std::string &path, std::uint64_t &size) {
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0) return false;
    size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

bool sameFile(const std::string &a, const std::string &b) {
    struct stat first {
    }, second{};
    if (a.empty() || b.empty() || stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::string makeTemporaryBeside(const std::string &hint) {
    std::size_t slash = hint.rfind('/');
    std::string directory = slash == std::string::npos ? std::string() : hint.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? hint : hint.substr(slash + 1);
    std::string pattern = directory + "." + base + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) return std::string();
    // mkstemp makes the file private; give it the modes an ordinary new file gets.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    close(fd);
    return std::string(name.data());
}

bool replaceFile(const std::string &from, const std::string &to) {
    if (from.empty() || to.empty()) return false;
    if (rename(from.c_str(), to.c_str()) == 0) return true;
    if (errno != EXDEV) return false;
    std::string staged = makeTemporaryBeside(to);
    if (staged.empty()) return false;
    if (!copyFile(from, staged) || rename(staged.c_str(), to.c_str()) != 0) {
        unlink(staged.c_str());
        return false;
    }
    unlink(from.c_str());
    return true;
}

}  // namespace orvane::platform
