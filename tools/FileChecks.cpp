/*
 * Answers questions about paths by asking the file system, and turns what stands in the way into a
 * plain sentence for a failure message. The functions that explain return an empty string when
 * they find nothing wrong, and they test from the most basic cause to the most specific, so the
 * first match is the reason given. findFiles builds on them to turn command line arguments into a
 * list of files without repeats. Nothing is kept between calls, so each answer holds for the
 * moment it was asked.
 */
#include "tools/FileChecks.h"

#include "tools/XmlFiles.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fnmatch.h>
#include <set>

namespace orvane::tool {
namespace {

// Below this the disk counts as full: the library writes in blocks.
constexpr unsigned long long kNearlyFull = 64 * 1024;

std::string shown(const std::string &i_path) { return i_path.empty() ? std::string("\"\"") : i_path; }

}  // namespace

// out/a.xml gives out and a.xml gives the current folder. For /a.xml the slash is at 0, where
// substr would give an empty name, so the root is returned by itself.
std::string folderOf(const std::string &i_path) {
    std::size_t slash = i_path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : i_path.substr(0, slash);
}

// stat follows symbolic links, so a link to a folder counts as a folder; a path that cannot be
// looked at gives false.
bool isFolder(const std::string &i_path) {
    struct stat status;
    return ::stat(i_path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isRegularFile(const std::string &i_path) {
    struct stat status;
    return ::stat(i_path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// realpath resolves links and relative parts but needs an existing file, so a name that does not
// exist yet gives false. It may fill up to PATH_MAX bytes, hence the size of the buffers.
bool sameFile(const std::string &i_first, const std::string &i_second) {
    char first[PATH_MAX], second[PATH_MAX];
    return ::realpath(i_first.c_str(), first) != nullptr && ::realpath(i_second.c_str(), second) != nullptr &&
           std::string(first) == second;
}

long long fileSize(const std::string &i_path) {
    struct stat status;
    return ::stat(i_path.c_str(), &status) == 0 ? static_cast<long long>(status.st_size) : -1;
}

std::string unreadableFile(const std::string &i_path) {
    struct stat status;
    if (i_path.empty()) return "the file name is empty";
    if (::stat(i_path.c_str(), &status) != 0) {
        if (errno == ENOENT) return shown(i_path) + " does not exist";
        return shown(i_path) + " cannot be read (" + std::strerror(errno) + ")";
    }
    // Tested before access, because a folder can grant read permission too.
    if (S_ISDIR(status.st_mode)) return shown(i_path) + " is a folder, not a file";
    if (::access(i_path.c_str(), R_OK) != 0) return shown(i_path) + " cannot be read (" + std::strerror(errno) + ")";
    return std::string();
}

std::string unwritableOutput(const std::string &i_path) {
    if (i_path.empty()) return "the output name is empty";
    if (isFolder(i_path)) return i_path + " is a folder, not a file";
    // The output may not exist yet, so its folder is examined: creating a file there takes both
    // write and search permission on it. The file itself is tested only when it exists.
    const std::string folder = folderOf(i_path);
    struct stat status;
    if (::stat(folder.c_str(), &status) != 0) {
        if (errno == ENOENT) return "the folder " + folder + " does not exist";
        return "the folder " + folder + " cannot be used (" + std::strerror(errno) + ")";
    }
    if (!S_ISDIR(status.st_mode)) return folder + " is not a folder";
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return "the folder " + folder + " is not writable";
    if (::access(i_path.c_str(), F_OK) == 0 && ::access(i_path.c_str(), W_OK) != 0) return i_path + " is not writable";
    return std::string();
}

std::string incompleteOutput(const std::string &i_path) {
    struct stat status;
    if (::stat(i_path.c_str(), &status) != 0) return i_path + " was not written";
    if (!S_ISREG(status.st_mode))
        return i_path + " is not a regular file (a device or a pipe): the written copy is read back to check it";
    // The cast comes before the product, so it is computed in 64 bits. With blocks of 4096 bytes,
    // 15 free ones make 61440 and count as full, while 16 make 65536 and do not.
    struct statvfs disk;
    // A file system of no blocks (a memory file under /proc) is never full.
    if (::statvfs(folderOf(i_path).c_str(), &disk) == 0 && disk.f_blocks > 0 &&
        static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize < kNearlyFull)
        return "the disk holding " + i_path + " is full (" +
               std::to_string(static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize) + " bytes free)";
    XmlError error = firstError(i_path);
    if (!error.found()) return std::string();
    return "writing " + i_path + " stopped part way (" + std::to_string(status.st_size) + " bytes, " + error.text() +
           "): the disk may be full, or a quota or a file size limit was reached";
}

bool findFiles(const std::vector<std::string> &i_arguments, const std::vector<std::string> &i_patterns,
               const std::string &i_skip, std::vector<FoundFile> &o_files, std::string &o_why) {
    namespace fs = std::filesystem;
    std::set<std::string> seen;
    std::error_code ignored;
    const fs::path skipped = i_skip.empty() ? fs::path() : fs::weakly_canonical(i_skip, ignored);
    // The canonical path is the key, so a.xml and ./a.xml give one entry, spelled as first met.
    // When it cannot be worked out, the path as written is the key.
    auto add = [&](const fs::path &file, const std::string &argument, const std::string &dir) {
        std::error_code error;
        std::string key = fs::weakly_canonical(file, error).string();
        if (seen.insert(error ? file.string() : key).second) o_files.push_back({file.string(), argument, dir});
    };
    auto matches = [&i_patterns](const std::string &name) {
        for (const std::string &pattern : i_patterns)
            if (fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0) return true;
        return false;
    };
    for (const std::string &argument : i_arguments) {
        if (argument == "-") {
            o_files.push_back({argument, argument, std::string()});
            continue;
        }
        // A file named outright is taken whatever its name: the patterns and i_skip apply to the
        // content of folders.
        if (!isFolder(argument)) {
            o_why = unreadableFile(argument);
            if (!o_why.empty()) return false;
            add(argument, argument, std::string());
            continue;
        }
        std::vector<fs::path> files;
        for (auto it =
                 fs::recursive_directory_iterator(argument, fs::directory_options::skip_permission_denied, ignored);
             it != fs::recursive_directory_iterator(); it.increment(ignored)) {
            if (it->is_directory(ignored) && !skipped.empty() && fs::weakly_canonical(it->path(), ignored) == skipped) {
                // Keeps the iterator from entering the skipped folder at the next increment;
                // continue alone would pass over the folder but not its content.
                it.disable_recursion_pending();
                continue;
            }
            if (it->is_regular_file(ignored) && matches(it->path().filename().string())) files.push_back(it->path());
        }
        // Folder iteration has no fixed order, so sorting makes the result the same on each run.
        std::sort(files.begin(), files.end());
        for (const fs::path &file : files) {
            // For the argument data, data/a/b.xml gives a, and data/b.xml gives a dot, which is
            // stored as an empty string.
            std::string dir = file.parent_path().lexically_relative(argument).string();
            add(file, argument, dir == "." ? std::string() : dir);
        }
    }
    return true;
}

}  // namespace orvane::tool
