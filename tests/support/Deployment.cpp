/*
 * Lets tests look at a process's run folder, act as an unprivileged user and meet a full disk. The
 * run folder is found by its name prefix, while the disk is a tmpfs that lives as long as its
 * object. A tree must be handed over before the process drops root, because afterwards it can no
 * longer change owners.
 */
#include "support/Deployment.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace orvane::test {

std::string runFolderIn(const std::string &workDir, pid_t process) {
    // The closing dot keeps process 12 from matching a folder of process 123.
    const std::string prefix = "orvane-" + std::to_string(process != 0 ? process : getpid()) + ".";
    std::error_code ignored;
    for (const auto &entry : std::filesystem::directory_iterator(workDir, ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0 && entry.is_directory(ignored))
            return entry.path().string() + "/";
    }
    return std::string();
}

bool becomeUnprivileged() {
    // Groups go first: once setuid has given up root, setgroups and setgid would be refused.
    return setgroups(0, nullptr) == 0 && setgid(kUnprivilegedGroup) == 0 && setuid(kUnprivilegedUser) == 0 &&
           geteuid() == kUnprivilegedUser;
}

void giveToUnprivileged(const std::string &path) {
    std::error_code ignored;
    if (lchown(path.c_str(), kUnprivilegedUser, kUnprivilegedGroup) != 0) return;
    // A link to a folder counts as a link here, so its target is not walked.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(path, ignored))) return;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(path, ignored))
        if (lchown(entry.path().c_str(), kUnprivilegedUser, kUnprivilegedGroup) != 0) return;
}

SmallDisk::SmallDisk(const std::string &folder, std::size_t bytes) : m_folder(folder) {
    if (geteuid() != 0) {
        m_why = "a tmpfs can only be mounted by root";
        return;
    }
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        m_why = std::string("mount of a tmpfs refused: ") + std::strerror(errno);
        return;
    }
    m_mounted = true;
}

SmallDisk::~SmallDisk() {
    // The lazy unmount works even while files on the disk are still open.
    if (m_mounted) umount2(m_folder.c_str(), MNT_DETACH);
}

void SmallDisk::fill() const {
    int fd = open((m_folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::vector<char> block(4096, 'f');
    // Ends when write returns 0 or -1, which is how a full disk shows.
    while (write(fd, block.data(), block.size()) > 0) {}
    // The last partial block too.
    while (write(fd, block.data(), 1) > 0) {}
    close(fd);
}

}  // namespace orvane::test
