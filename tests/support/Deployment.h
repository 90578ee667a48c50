// Helpers of the tests of real deployments: the run folders that the
// library makes in a work folder (one for each process,
// "orvane-<pid>.XXXXXX", which holds that process's work copies), an
// unprivileged user for a child process, and a small file system that fills
// up.
#pragma once

#include <string>
#include <sys/types.h>

namespace orvane::test {

// The run folder of the process (this one by default) in the work folder,
// ending with '/'; empty when there is none.
std::string runFolderIn(const std::string &workDir, pid_t process = 0);

// The user nobody (65534), for root's tests of what another user may do.
constexpr uid_t kUnprivilegedUser = 65534;
constexpr gid_t kUnprivilegedGroup = 65534;
// Makes this process (a child) nobody, without supplementary groups; false
// when the system refuses it.
bool becomeUnprivileged();
// Gives a path and everything in it to nobody.
void giveToUnprivileged(const std::string &path);

// A tmpfs of a few blocks mounted on a folder of the test's own (root only),
// unmounted at destruction. mounted() is false, with the reason in why(),
// where it cannot be made.
class SmallDisk {
public:
    SmallDisk(const std::string &folder, std::size_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;
    bool mounted() const { return m_mounted; }
    const std::string &why() const { return m_why; }
    // Fills what is left of it with a file of its own.
    void fill() const;

private:
    std::string m_folder;
    bool m_mounted = false;
    std::string m_why;
};

}  // namespace orvane::test
