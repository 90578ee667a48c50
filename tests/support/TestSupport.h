// Helpers shared by the tests: temporary folders and installations, the
// library loaded from an installation, child processes and captured
// standard error, byte-exact comparisons that show CR and LF.
#pragma once

#include <orvane/Orvane_lib.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace orvane::test {

std::string stageDir();   // where the build puts libOrvane_lib.so and the companions
std::string sourceDir();  // the project's source tree
std::string toolPath();   // the built orvane command

std::string readFile(const std::string &path);
void writeFile(const std::string &path, const std::string &bytes);
bool exists(const std::string &path);
// CR, LF, tab and bytes outside printable ASCII written as escapes, so that a
// failed byte comparison shows where the files differ.
std::string escaped(const std::string &bytes);

#define EXPECT_BYTES_EQ(expected, actual) EXPECT_EQ(::orvane::test::escaped(expected), ::orvane::test::escaped(actual))

// A modification record as a host fills it: the path and the value copied
// up to the size of their fields (one that fills its field has no NUL),
// every other byte zero.
T_Modification modificationRecord(const std::string &path, const std::string &value, char kind,
                                  char createIfMissing = 0);
inline T_Modification textRecord(const std::string &path, const std::string &value, char createIfMissing = 0) {
    return modificationRecord(path, value, MODIFICATION_TEXT, createIfMissing);
}
inline T_Modification attributeRecord(const std::string &path, const std::string &value, char createIfMissing = 0) {
    return modificationRecord(path, value, MODIFICATION_ATTRIBUTE, createIfMissing);
}

// A host's buffer of `size` bytes between guard bytes, all of them 'Z'
// before the call: what the call wrote into it, and whether it wrote
// anything at all or anything outside it.
class GuardedBuffer {
public:
    explicit GuardedBuffer(std::size_t size) : m_bytes(size + 2 * kGuard, kFill), m_size(size) {}
    char *data() { return m_bytes.data() + kGuard; }
    std::string bytes() const { return std::string(m_bytes.data() + kGuard, m_size); }
    bool untouched() const { return m_bytes == std::vector<char>(m_size + 2 * kGuard, kFill); }
    bool guardsIntact() const {
        return std::string(m_bytes.data(), kGuard) == std::string(kGuard, kFill) &&
               std::string(m_bytes.data() + kGuard + m_size, kGuard) == std::string(kGuard, kFill);
    }

private:
    static constexpr std::size_t kGuard = 16;
    static constexpr char kFill = 'Z';
    std::vector<char> m_bytes;
    std::size_t m_size;
};

// A fresh directory, removed with everything in it at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return m_path; }
    std::string file(const std::string &name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// An installation: libOrvane_lib.so, lexiconLib.so, CharsetBridge.so,
// Modeles/ and Work/ in a temporary directory, or only some of them.
class TempInstall : public TempDir {
public:
    struct Options {
        bool library = true;     // copy libOrvane_lib.so
        bool companions = true;  // copy lexiconLib.so and CharsetBridge.so
        bool workDir = true;     // create Work/
        bool modelesDir = true;  // create Modeles/
    };
    // Work/ and Modeles/ alone: what a module's own test points the module
    // directory at (setModuleDirectory(libraryPath())).
    static Options foldersOnly() {
        Options options;
        options.library = false;
        options.companions = false;
        return options;
    }
    TempInstall();
    explicit TempInstall(const Options &options);
    std::string libraryPath() const { return file("libOrvane_lib.so"); }
    std::string workDir() const { return file("Work") + "/"; }
    std::string modelesDir() const { return file("Modeles") + "/"; }
    void writeIni(const std::string &text) const;  // Orvane.ini beside the library
    void addModele(const std::string &name, const std::string &xsl) const;
    // Copies another shared object into the installation under a name.
    void addLibrary(const std::string &from, const std::string &name) const;
};

// The 32 exports of a loaded libOrvane_lib.so.
struct Api {
#define ORVANE_EXPORT(name) decltype(&ORVANE_##name) name;
#include <orvane/Orvane_exports.inc>
#undef ORVANE_EXPORT
};

// dlopens a libOrvane_lib.so; the exports that the library lacks stay null
// (a test of a missing export fails on its own assertion).
class LoadedLibrary {
public:
    explicit LoadedLibrary(const std::string &path);
    ~LoadedLibrary();
    LoadedLibrary(const LoadedLibrary &) = delete;
    LoadedLibrary &operator=(const LoadedLibrary &) = delete;
    bool loaded() const { return m_handle != nullptr; }
    const Api &api() const { return m_api; }
    const Api *operator->() const { return &m_api; }
    void *symbol(const char *name) const;

private:
    void *m_handle = nullptr;
    Api m_api{};
};

// What a child process may take: the seconds after which it is stopped
// (SIGALRM) and the bytes no file it writes may grow past (SIGXFSZ); 0 for
// no limit.
struct ChildLimits {
    unsigned seconds = 0;
    unsigned long long fileSizeBytes = 0;
};
// Runs body in a forked child (fresh process-wide state) and expects it to end
// without a failed assertion. The child's current directory is `cwd` when given.
// Answers the child's peak resident memory in MiB, -1 when it did not end normally.
long runInChild(const std::function<void()> &body, const std::string &cwd = std::string(),
                const ChildLimits &limits = ChildLimits());
#define EXPECT_IN_CHILD(...) ::orvane::test::runInChild(__VA_ARGS__)
// The forked child's side of runInChild, for a test that runs several
// children at once: moves to cwd (when given), runs the body, and ends the
// process with 0, or 1 after a failure.
[[noreturn]] void childMain(const std::function<void()> &body, const std::string &cwd = std::string());

// Runs body while no file of this process may grow past `bytes`, as on a
// disk that fills up: a write beyond fails (EFBIG) instead of raising
// SIGXFSZ. For a child process: the limit is process-wide.
void withFileSizeLimit(unsigned long long bytes, const std::function<void()> &body);

// Standard error redirected to a file for the capture's lifetime.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;
    std::string text() const;  // everything written so far

private:
    int m_saved = -1;
    std::string m_file;
};

// A trace line as the trace writes it: the "\nXML: " prefix, then the text.
inline std::string traceLine(const std::string &text) { return "\nXML: " + text; }
// What the trace tables check in a captured trace: the pieces found in this
// order, the pieces found nowhere, or with `whole` the pieces back to back
// as the whole trace. Each failure shows the pieces and the trace escaped.
::testing::AssertionResult traceHolds(const std::string &trace, const std::vector<std::string> &inOrder,
                                      const std::vector<std::string> &nowhere = {}, bool whole = false);

// Turns the trace on in a loaded library the way a host does: DEBUG=1 in
// ./Orvane.ini of the current directory, then ORVANE_InitialisationXML.
void switchTraceOn(const Api &api);

// How a test runs the orvane command: as a user does, from a folder, with
// standard input, an environment, optionally a limit on the size of the
// files it writes (a disk that fills up) or a pseudo-terminal for standard
// error (where the progress of a batch shows).
struct RunOptions {
    std::string input;                     // standard input
    std::string cwd;                       // the folder it runs in, empty for the test's own
    std::vector<std::string> environment;  // NAME=VALUE added
    long fileSizeLimit = -1;               // bytes a file may grow to, -1 for none
    bool terminal = false;                 // standard output and error on a pseudo-terminal
};
// The exit code and the outputs; on a terminal `out` holds everything the
// terminal received and `err` stays empty.
struct CommandResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};
CommandResult runCommand(const std::vector<std::string> &arguments, const RunOptions &options = RunOptions());
inline CommandResult runTool(const std::vector<std::string> &arguments,
                             const std::string &standardInput = std::string(), const std::string &cwd = std::string(),
                             const std::vector<std::string> &environment = {}) {
    RunOptions options;
    options.input = standardInput;
    options.cwd = cwd;
    options.environment = environment;
    return runCommand(arguments, options);
}

}  // namespace orvane::test
