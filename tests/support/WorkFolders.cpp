/*
 * Scans the work folder for a directory whose name begins with the process's prefix, as the end of
 * the name is not known beforehand.
 */
#include "support/WorkFolders.h"

#include <unistd.h>

#include <filesystem>

namespace orvane::test {

std::string runFolderIn(const std::string &workDir, pid_t process) {
    // The closing dot keeps process 12 from matching the folder of process 123.
    const std::string prefix = "orvane-" + std::to_string(process != 0 ? process : getpid()) + ".";
    std::error_code ignored;
    for (const auto &entry : std::filesystem::directory_iterator(workDir, ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0 && entry.is_directory(ignored))
            return entry.path().string() + "/";
    }
    return std::string();
}

}  // namespace orvane::test
