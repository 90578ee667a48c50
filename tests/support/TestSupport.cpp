/*
 * Gives the tests their surroundings: byte-exact files, throwaway installations, the library
 * loaded from one of them, and child processes that report through an exit code, captured output
 * or peak memory. A TempInstall is filled from the staging folder, LoadedLibrary resolves the
 * exports from its copy, and runInChild runs a body in a process of its own, while runCommand does
 * the same for the built tool with fork and exec. Resource limits, signals, the current directory
 * and descriptor 2 belong to the whole process: a child takes its changes with it when it ends,
 * whereas StderrCapture undoes its own in its destructor.
 */
#include "support/TestSupport.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pty.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace orvane::test {

std::string stageDir() { return ORVANE_STAGE_DIR; }
std::string sourceDir() { return ORVANE_SOURCE_DIR; }
std::string toolPath() { return ORVANE_TOOL_PATH; }

// A file that cannot be opened reads as an empty string, so use exists to tell a missing file from
// an empty one.
std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// With the error code overload a path that cannot be examined counts as absent instead of
// throwing.
bool exists(const std::string &path) {
    std::error_code ignored;
    return fs::exists(path, ignored);
}

std::string escaped(const std::string &bytes) {
    std::string out;
    // The unsigned type matters: as a signed char, 0xE9 would be negative and print as \xFFFFFFE9
    // instead of \xE9.
    for (unsigned char c : bytes) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\\') out += "\\\\";
        else if (c < 0x20 || c >= 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else out += static_cast<char>(c);
    }
    return out;
}

T_Modification modificationRecord(const std::string &path, const std::string &value, char kind, char createIfMissing) {
    T_Modification record;
    // Clearing the record first supplies the NUL after a short string and gives the unused bytes a
    // fixed value.
    std::memset(&record, 0, sizeof record);
    std::memcpy(record.szPath, path.data(), std::min(path.size(), sizeof record.szPath));
    std::memcpy(record.szValue, value.data(), std::min(value.size(), sizeof record.szValue));
    record.cKind = kind;
    record.bCreateIfMissing = createIfMissing;
    return record;
}

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "orvane-test-XXXXXX").string();
    // mkdtemp writes the final name over the X characters, so it needs a writable copy that ends
    // with a NUL.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_path = name.data();
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Tests make folders read-only on purpose; give the rights back first.
    for (auto it = fs::recursive_directory_iterator(m_path, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
        // The rights are added while the iterator stands on the folder, before the next increment
        // enters it; a folder without them could not be listed or emptied.
        if (it->is_directory(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    // The iteration visits what is inside the root but not the root itself.
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(m_path, ignored);
}

TempInstall::TempInstall() : TempInstall(Options{}) {}

// The TempDir base is built first, so file() already points into the new folder. A copy that fails
// throws, and the test stops there instead of running on a partial installation.
TempInstall::TempInstall(const Options &options) {
    if (options.library) fs::copy_file(stageDir() + "/libOrvane_lib.so", libraryPath());
    if (options.companions) {
        fs::copy_file(stageDir() + "/lexiconLib.so", file("lexiconLib.so"));
        fs::copy_file(stageDir() + "/CharsetBridge.so", file("CharsetBridge.so"));
    }
    if (options.workDir) fs::create_directory(file("Work"));
    if (options.modelesDir) fs::create_directory(file("Modeles"));
}

void TempInstall::writeIni(const std::string &text) const { writeFile(file("Orvane.ini"), text); }

void TempInstall::addModele(const std::string &name, const std::string &xsl) const {
    writeFile(modelesDir() + name, xsl);
}

void TempInstall::addLibrary(const std::string &from, const std::string &name) const {
    fs::copy_file(from, file(name), fs::copy_options::overwrite_existing);
}

LoadedLibrary::LoadedLibrary(const std::string &path) {
    // RTLD_NOW makes an unresolved symbol fail here rather than at some later call, and RTLD_LOCAL
    // keeps the library's symbols from serving others loaded afterwards.
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle == nullptr) {
        // The failure is recorded without stopping the test, and the exports stay null: check
        // loaded() before calling through them.
        ADD_FAILURE() << "cannot load " << path << ": " << dlerror();
        return;
    }
#define ORVANE_EXPORT(name) m_api.name = reinterpret_cast<decltype(m_api.name)>(dlsym(m_handle, "ORVANE_" #name));
#include <orvane/Orvane_exports.inc>
#undef ORVANE_EXPORT
}

// The library stays loaded until the process ends, as a host keeps it:
// unloading it would also unload libxml2, libxslt and xmlsec, and what they
// keep for the whole process would then read as leaks.
LoadedLibrary::~LoadedLibrary() = default;

// The test on the handle is needed because dlsym takes a null handle as RTLD_DEFAULT and would
// search the whole process.
void *LoadedLibrary::symbol(const char *name) const { return m_handle ? dlsym(m_handle, name) : nullptr; }

// The forked child's side of runInChild.
[[noreturn]] void childMain(const std::function<void()> &body, const std::string &cwd) {
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(3);
    // An exception that escaped would unwind into the child's copy of the test runner, which could
    // then go on with the remaining tests a second time.
    try {
        body();
    } catch (const std::exception &error) {
        ADD_FAILURE() << "exception in child: " << error.what();
    } catch (...) {
        ADD_FAILURE() << "unknown exception in child";
    }
    std::fflush(nullptr);
    // exit, not _exit: the library's destructors and the sanitizers' leak
    // check run as they would when a host ends.
    std::exit(::testing::Test::HasFailure() ? 1 : 0);
}

long runInChild(const std::function<void()> &body, const std::string &cwd, const ChildLimits &limits) {
    // Text still buffered at the fork would be copied into the child and printed twice.
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0) {
        ADD_FAILURE() << "fork failed";
        return -1;
    }
    if (child == 0) {
        if (limits.seconds > 0) alarm(limits.seconds);
        if (limits.fileSizeBytes > 0) {
            struct rlimit fileSize {};
            // The hard limit is lowered together with the soft one, so an unprivileged body cannot
            // raise it again.
            fileSize.rlim_cur = fileSize.rlim_max = limits.fileSizeBytes;
            setrlimit(RLIMIT_FSIZE, &fileSize);
        }
        childMain(body, cwd);
    }
    int status = 0;
    struct rusage usage {};
    // wait4 rather than waitpid, because it also returns the resource usage of this one child.
    if (wait4(child, &status, 0, &usage) != child) {
        ADD_FAILURE() << "wait4 failed";
        return -1;
    }
    if (WIFSIGNALED(status)) {
        int signal = WTERMSIG(status);
        ADD_FAILURE() << (signal == SIGALRM   ? "the child was still running after the time limit"
                          : signal == SIGXFSZ ? "the child wrote a file past the size limit"
                                              : "the child ended by a signal")
                      << " (signal " << signal << ")";
        return -1;
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child process reported failures (see above)";
    // Linux counts ru_maxrss in KiB, so 51200 becomes 50. The value is returned even when the exit
    // code reported failures.
    return usage.ru_maxrss / 1024;
}

void withFileSizeLimit(unsigned long long bytes, const std::function<void()> &body) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    // Only the soft limit goes down. The hard one stays as it was, which lets an unprivileged
    // process restore the saved value afterwards.
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
    body();
    setrlimit(RLIMIT_FSIZE, &saved);
}

StderrCapture::StderrCapture() {
    char name[] = "/tmp/orvane-stderr-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    m_file = name;
    // Text written before the capture must reach the real standard error, not the file.
    std::fflush(stderr);
    m_saved = dup(STDERR_FILENO);
    dup2(fd, STDERR_FILENO);
    // Descriptor 2 keeps the file open, so this second one is no longer needed.
    close(fd);
}

StderrCapture::~StderrCapture() {
    // Flushed while descriptor 2 still leads to the file; later, captured text would come out on
    // the real standard error.
    std::fflush(stderr);
    dup2(m_saved, STDERR_FILENO);
    close(m_saved);
    unlink(m_file.c_str());
}

std::string StderrCapture::text() const {
    std::fflush(stderr);
    return readFile(m_file);
}

::testing::AssertionResult traceHolds(const std::string &trace, const std::vector<std::string> &inOrder,
                                      const std::vector<std::string> &nowhere, bool whole) {
    // Once this equality holds, the ordered search below succeeds by itself, but the nowhere
    // pieces are still checked.
    if (whole) {
        std::string expected;
        for (const std::string &piece : inOrder) expected += piece;
        if (trace != expected)
            return ::testing::AssertionFailure() << "the trace is not\n"
                                                 << escaped(expected) << "\nbut\n"
                                                 << escaped(trace);
    }
    std::size_t from = 0;
    for (const std::string &piece : inOrder) {
        std::size_t at = trace.find(piece, from);
        if (at == std::string::npos)
            return ::testing::AssertionFailure() << "missing (in order): " << escaped(piece) << "\nin:\n"
                                                 << escaped(trace);
        // The search resumes after the match, so pieces cannot overlap and a piece listed twice
        // must occur twice.
        from = at + piece.size();
    }
    for (const std::string &piece : nowhere)
        if (trace.find(piece) != std::string::npos)
            return ::testing::AssertionFailure() << "traced, and should not be: " << escaped(piece) << "\nin:\n"
                                                 << escaped(trace);
    return ::testing::AssertionSuccess();
}

void switchTraceOn(const Api &api) {
    writeFile("Orvane.ini", "[GENERAL]\nDEBUG=1\n");
    // A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_NE(api.InitialisationXML, nullptr);
    T_ErrorReport report{};
    api.InitialisationXML(0, &report);
}

namespace {

std::string readAllFrom(int fd) {
    std::string bytes;
    char block[4096];
    while (true) {
        ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        // A pseudo-terminal ends with EIO once the child is gone.
        if (got <= 0) break;
        bytes.append(block, static_cast<std::size_t>(got));
    }
    return bytes;
}

// Runs in the forked child and ends it with _exit, so the parent's destructors and exit handlers
// do not run there. As in a shell, 126 and 127 mean that the command could not be run.
[[noreturn]] void execCommand(const std::vector<std::string> &arguments, const RunOptions &options) {
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) _exit(126);
    // putenv keeps the pointer itself, which is fine here because options outlives the execv.
    for (const std::string &entry : options.environment) ::putenv(const_cast<char *>(entry.c_str()));
    if (options.fileSizeLimit >= 0) {
        struct rlimit limit = {static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char *> argv;
    std::string tool = toolPath();
    argv.push_back(&tool[0]);
    for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(tool.c_str(), argv.data());
    _exit(127);
}

int statusOf(pid_t child) {
    int status = 0;
    ::waitpid(child, &status, 0);
    // Death by a signal maps to 128 plus its number, as shells do: SIGKILL, 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

CommandResult runCommand(const std::vector<std::string> &arguments, const RunOptions &options) {
    CommandResult result;
    std::fflush(nullptr);
    if (options.terminal) {
        int master = -1;
        struct winsize size = {24, 100, 0, 0};
        pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
        if (child < 0) return result;
        if (child == 0) execCommand(arguments, options);
        // Read to the end before waiting: a child that fills the terminal's buffer blocks until
        // somebody reads, and would never exit.
        result.out = readAllFrom(master);
        ::close(master);
        result.exitCode = statusOf(child);
        return result;
    }
    // Files instead of pipes let the parent wait first and read afterwards, since a file does not
    // fill up and block the child. The folder goes away when the function returns, after both
    // outputs are read.
    TempDir io;
    const std::string in = io.file("in"), out = io.file("out"), err = io.file("err");
    writeFile(in, options.input);
    pid_t child = ::fork();
    if (child < 0) return result;
    if (child == 0) {
        // Opened before execCommand changes folder and sets the file size limit.
        int input = ::open(in.c_str(), O_RDONLY);
        int output = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int error = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(input, 0);
        ::dup2(output, 1);
        ::dup2(error, 2);
        execCommand(arguments, options);
    }
    result.exitCode = statusOf(child);
    result.out = readFile(out);
    result.err = readFile(err);
    return result;
}

}  // namespace orvane::test
