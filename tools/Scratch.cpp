/*
 * Lets a library that works on file names serve "-" arguments, and writes files and streams in
 * full. Standard input is copied into a private folder held by the Scratch singleton; output meant
 * for standard output goes to a memory file, or to a file of that folder, and deliver() copies it
 * out. The folder is made at the first request and removed by the singleton's destructor, or by a
 * signal handler that works from g_cleanup, which Scratch::file() fills in. OutputArgument::path()
 * comes before read() and deliver(), as it chooses the file they use.
 */
#include "tools/Scratch.h"

#include "platform/Output.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace orvane::tool {
namespace {

// One flag for the whole process, since the stream is used up by whoever reads it first.
bool g_standardInputTaken = false;
// Numbers the fallback files, "stdout-1.out" then "stdout-2.out", so that two outputs never meet
// in one name.
int g_outputCount = 0;

// What a signal handler needs to remove the private folder: no allocation,
// no library call that is not safe there. The folder is opened for the
// unlinkat() of each file named in it, and only the process that made it
// removes it (a child between fork and exec shares the handlers).
struct SignalCleanup {
    // No process that runs this code has the id 0, so the handler removes nothing until the owner
    // is set.
    pid_t owner = 0;
    int folder = -1;
    char folderPath[4096] = {};
    char names[32][64] = {};
    // Read by the handler while the main code may be in the middle of adding a name, hence the
    // type.
    volatile sig_atomic_t count = 0;
};
SignalCleanup g_cleanup;

const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// The files go before the folder, since rmdir() removes an empty folder only. A file that was
// named but not made yet merely makes its unlinkat() fail, which is ignored.
extern "C" void removeFolderAndEnd(int i_iSignal) {
    if (g_cleanup.owner == getpid() && g_cleanup.folder >= 0) {
        for (int i = 0; i < g_cleanup.count; ++i) unlinkat(g_cleanup.folder, g_cleanup.names[i], 0);
        rmdir(g_cleanup.folderPath);
    }
    // Ended by the signal, as without the handler.
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(i_iSignal, &fallback, nullptr);
    // The signal is blocked while its handler runs, so this one waits and takes its default effect
    // on return. The parent then sees a process ended by the signal and not an ordinary exit code.
    raise(i_iSignal);
}

void removeFolderOnSignals(const std::string &i_folder) {
    // A path too long for the fixed buffer leaves the handlers out; the destructor of Scratch
    // still removes the folder at a normal exit.
    if (i_folder.size() >= sizeof g_cleanup.folderPath) return;
    std::memcpy(g_cleanup.folderPath, i_folder.c_str(), i_folder.size() + 1);
    // The path, the descriptor and the owner are all set before a handler is installed, so a
    // signal cannot find them half filled. If the folder cannot be opened, the -1 makes the
    // handler skip the removal.
    g_cleanup.folder = ::open(i_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    g_cleanup.owner = getpid();
    struct sigaction handler = {};
    handler.sa_handler = removeFolderAndEnd;
    sigemptyset(&handler.sa_mask);
    for (int signal : kEndingSignals) {
        struct sigaction previous;
        // A signal the caller ignores stays ignored.
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        sigaction(signal, &handler, nullptr);
    }
}

void removeFileOnSignals(const std::string &i_name) {
    if (i_name.size() >= sizeof g_cleanup.names[0]) return;
    // A name asked for again is already listed and takes no second place.
    for (int i = 0; i < g_cleanup.count; ++i)
        if (i_name == g_cleanup.names[i]) return;
    // Beyond 32 names a file is still handed out but not listed here; its removal is then left to
    // the destructor.
    if (g_cleanup.count >= static_cast<int>(sizeof g_cleanup.names / sizeof g_cleanup.names[0])) return;
    // The name is copied before the count is raised: a signal between the two sees the old count
    // and does not read an unfinished name.
    std::memcpy(g_cleanup.names[g_cleanup.count], i_name.c_str(), i_name.size() + 1);
    g_cleanup.count = g_cleanup.count + 1;
}

// Writes all the bytes to a descriptor, through short writes and interruptions.
bool writeAllTo(int i_fd, const char *i_pBytes, std::size_t i_length) {
    while (i_length > 0) {
        ssize_t written = ::write(i_fd, i_pBytes, i_length);
        if (written < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as a failure too, so that the loop cannot turn forever without
        // progress.
        if (written <= 0) return false;
        i_pBytes += written;
        i_length -= static_cast<std::size_t>(written);
    }
    return true;
}

// Writes the whole content, created with the mode when it is new.
bool writeFileAs(const std::string &i_path, const std::string &i_bytes, mode_t i_mode, std::string &o_error) {
    int fd = ::open(i_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, i_mode);
    if (fd < 0) {
        o_error = "cannot open " + i_path + " (" + std::strerror(errno) + ")";
        return false;
    }
    bool written = writeAllTo(fd, i_bytes.data(), i_bytes.size());
    // Saved because close() may change errno before the message is made.
    int savedErrno = errno;
    // Some file systems report a failed write at close() only, so its result counts, unless an
    // earlier error is already the one to tell.
    if (::close(fd) != 0 && written) {
        written = false;
        savedErrno = errno;
    }
    if (!written) o_error = "cannot write " + i_path + " (" + std::strerror(savedErrno) + ")";
    return written;
}

}  // namespace

bool makePrivateFolder(const std::string &i_stem, std::string &o_folder, std::string &o_error) {
    const char *directory = std::getenv("TMPDIR");
    std::string pattern =
        std::string(directory != nullptr && directory[0] != '\0' ? directory : "/tmp") + "/" + i_stem + "-XXXXXX";
    // mkdtemp() replaces the X characters in place, so it needs a writable copy with its
    // terminator. "/tmp/orvane-XXXXXX" is the pattern when TMPDIR is unset or empty.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkdtemp makes the folder 0700.
    if (mkdtemp(name.data()) == nullptr) {
        o_error = "cannot make a private folder in " + pattern.substr(0, pattern.rfind('/')) + " (" +
                  std::strerror(errno) + ")";
        return false;
    }
    o_folder = name.data();
    return true;
}

bool writeFully(int i_fd, const std::string &i_bytes) { return writeAllTo(i_fd, i_bytes.data(), i_bytes.size()); }

bool writeFully(int i_fd, const char *i_pBytes, std::size_t i_length) { return writeAllTo(i_fd, i_pBytes, i_length); }

// Made at the first call and destroyed at a normal exit, which is when the folder goes.
Scratch &Scratch::instance() {
    static Scratch scratch;
    return scratch;
}

Scratch::~Scratch() {
    // Nothing asked for a file, so no folder was made.
    if (m_folder.empty()) return;
    // The files it handed out go one by one: a listing of the folder would
    // take a large block from the heap, which glibc gives only after merging
    // the blocks of the trees freed before (a run's largest cost at its end).
    for (const std::string &file : m_files) ::unlink(file.c_str());
    if (::rmdir(m_folder.c_str()) == 0) return;
    // Something else was made in it (the library's work copies).
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

// Hands out a path without creating the file. The name is registered before the caller can create
// it, so a signal in between leaves nothing behind. It must be a plain name inside the folder, and
// the same name gives the same path again.
bool Scratch::file(const std::string &i_name, std::string &o_path, std::string &o_error) {
    if (m_folder.empty()) {
        if (!makePrivateFolder("orvane", m_folder, o_error)) return false;
        removeFolderOnSignals(m_folder);
    }
    removeFileOnSignals(i_name);
    o_path = m_folder + "/" + i_name;
    if (std::find(m_files.begin(), m_files.end(), o_path) == m_files.end()) m_files.push_back(o_path);
    return true;
}

bool writeWholeFile(const std::string &i_path, const std::string &i_bytes, std::string &o_error) {
    return writeFileAs(i_path, i_bytes, 0600, o_error);
}

// A real path is passed through without a check that it exists; "-" becomes the path of a file
// that holds all of standard input. The suffix gives that file the extension of its kind, as in
// "stdin.xml".
bool inputPath(const std::string &i_argument, const std::string &i_suffix, std::string &o_path, std::string &o_error) {
    if (i_argument != "-") {
        o_path = i_argument;
        return true;
    }
    if (g_standardInputTaken) {
        o_error = "standard input (-) can be read once only";
        return false;
    }
    // Set before the reading, so an attempt that fails uses up the stream as well.
    g_standardInputTaken = true;
    if (!Scratch::instance().file("stdin" + i_suffix, o_path, o_error)) return false;
    std::string bytes;
    char block[1 << 16];
    while (true) {
        ssize_t got = ::read(STDIN_FILENO, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            o_error = std::string("cannot read standard input: ") + std::strerror(errno);
            return false;
        }
        if (got == 0) break;
        bytes.append(block, static_cast<std::size_t>(got));
    }
    return writeWholeFile(o_path, bytes, o_error);
}

bool writeStandardOutput(const std::string &i_bytes, std::string &o_error) {
    // write() goes around the buffer of stdio, so text printed earlier is sent first to keep the
    // order.
    std::fflush(stdout);
    if (!writeAllTo(STDOUT_FILENO, i_bytes.data(), i_bytes.size())) {
        o_error = std::string("cannot write standard output: ") + std::strerror(errno);
        return false;
    }
    return true;
}

bool copyToStandardOutput(const std::string &i_path, std::string &o_error) {
    int fd = ::open(i_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        o_error = "cannot read " + i_path + ": " + std::strerror(errno);
        return false;
    }
    std::fflush(stdout);
    char block[1 << 16];
    bool ok = true;
    while (ok) {
        ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        // Zero is the end of the file and a success; a negative result is an error.
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        ok = writeAllTo(STDOUT_FILENO, block, static_cast<std::size_t>(got));
    }
    int savedErrno = errno;
    ::close(fd);
    if (!ok) o_error = std::string("cannot write standard output: ") + std::strerror(savedErrno);
    return ok;
}

// Closing the descriptor frees the memory file, which has no name to remove. The rest undoes the
// fallback of path(): the file and the changed umask.
OutputArgument::~OutputArgument() {
    if (m_memory >= 0) ::close(m_memory);
    if (!m_bPrivateFile) return;
    ::unlink(m_path.c_str());
    ::umask(m_savedUmask);
}

bool writeOutput(const std::string &i_argument, const std::string &i_bytes, std::string &o_error) {
    if (i_argument == "-") return writeStandardOutput(i_bytes, o_error);
    orvane::platform::OutputFile output;
    // The steps run in this order and the first failure stops the chain, so commit() is reached
    // only when all the bytes were written and finished. EIO fills in when no error number was
    // recorded.
    if (output.open(orvane::platform::inspectOutput(i_argument)) && output.write(i_bytes.data(), i_bytes.size()) &&
        output.finish() && output.commit())
        return true;
    o_error = "cannot write " + i_argument + " (" + std::strerror(output.error() != 0 ? output.error() : EIO) + ")";
    return false;
}

// A memfd the library can open by a path: /proc may be missing.
int memoryFile(std::string &o_path) {
    int fd = ::memfd_create("orvane-output", MFD_CLOEXEC);
    if (fd < 0) return -1;
    o_path = "/proc/self/fd/" + std::to_string(fd);
    // The path leads to the file through this descriptor, so the caller keeps it open as long as
    // the path is in use.
    if (::access(o_path.c_str(), W_OK) == 0) return fd;
    ::close(fd);
    return -1;
}

// A named file is handed back as it is and m_path stays empty, which is how deliver() knows it has
// nothing to copy. For "-" the first call makes the file and later calls return the same path.
bool OutputArgument::path(std::string &o_path, std::string &o_error) {
    if (!toStandardOutput()) {
        o_path = m_argument;
        return true;
    }
    if (m_path.empty()) {
        m_memory = memoryFile(m_path);
        if (m_memory < 0) {
            if (!Scratch::instance().file("stdout-" + std::to_string(++g_outputCount) + m_suffix, m_path, o_error))
                return false;
            // O_EXCL and O_NOFOLLOW make this fail if something, even a link, already has the
            // name, so the file is a new one.
            int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0) {
                o_error = "cannot make " + m_path + " (" + std::strerror(errno) + ")";
                // Emptied so that deliver() does not take it for a written output and a later call
                // can try again.
                m_path.clear();
                return false;
            }
            ::close(fd);
            // The library deletes its output before it writes it: the file
            // it makes anew is 0600 too.
            m_savedUmask = ::umask(077);
            // Set once the old umask is saved, as the destructor restores that value on the
            // strength of this flag.
            m_bPrivateFile = true;
        }
    }
    o_path = m_path;
    return true;
}

// Opens the path anew rather than using m_memory, so reading begins at the first byte wherever the
// writer stopped. On a read error o_bytes keeps the part read so far, and the result is false.
bool OutputArgument::read(std::string &o_bytes, std::string &o_error) {
    o_bytes.clear();
    int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        o_error = std::string("cannot read what was written: ") + std::strerror(errno);
        return false;
    }
    char block[1 << 16];
    ssize_t got;
    while ((got = ::read(fd, block, sizeof block)) != 0) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        o_bytes.append(block, static_cast<std::size_t>(got));
    }
    int savedErrno = errno;
    ::close(fd);
    if (got < 0) o_error = std::string("cannot read what was written: ") + std::strerror(savedErrno);
    return got == 0;
}

bool OutputArgument::deliver(std::string &o_error) {
    if (m_path.empty()) return true;
    // Copies and does not move, so the file can still be read until this object is destroyed.
    return copyToStandardOutput(m_path, o_error);
}

}  // namespace orvane::tool
