// The run folders that the library makes in a work folder: one for each
// process, "orvane-<pid>.XXXXXX", which holds that process's work copies.
#pragma once

#include <string>
#include <sys/types.h>

namespace orvane::test {

// The run folder of the process (this one by default) in the work folder,
// ending with '/'; empty when there is none.
std::string runFolderIn(const std::string &workDir, pid_t process = 0);

}  // namespace orvane::test
