// How the command's tests run it: as a user does, from a folder, with
// standard input, an environment, optionally a limit on the size of the
// files it writes (a disk that fills up) or a pseudo-terminal for standard
// error (where the progress of a batch shows); and the installation and
// files they run it on.
#pragma once

#include "api/WorkflowFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::test {

struct RunOptions {
    std::string input;                     // standard input
    std::string cwd;                       // the folder it runs in, empty for the test's own
    std::vector<std::string> environment;  // NAME=VALUE added
    long fileSizeLimit = -1;               // bytes a file may grow to, -1 for none
    bool terminal = false;                 // standard output and error on a pseudo-terminal
};
// The exit code and the outputs; on a terminal `out` holds everything the
// terminal received and `err` stays empty.
CommandResult runCommand(const std::vector<std::string> &arguments, const RunOptions &options = RunOptions());

// An XLIFF 2.0 dictionary.
std::string dictionary20(const std::string &language, const std::vector<std::pair<std::string, std::string>> &units);

// An installation for the command: the companions named by path (a
// sanitizer's dlopen does not search the library's RUNPATH), Modeles/ and
// Work/; the command runs from its folder.
class ToolTest : public ::testing::Test {
protected:
    ToolTest() { m_install.writeIni(iniWith()); }
    CommandResult run(std::vector<std::string> arguments, RunOptions options = RunOptions()) {
        arguments.insert(arguments.begin(), {"--install", m_install.path()});
        if (options.cwd.empty()) options.cwd = m_install.path();
        return runCommand(arguments, options);
    }
    std::string file(const std::string &name) const { return m_install.file(name); }
    // Writes a file of the installation's folder, making the folders it lies in.
    void write(const std::string &name, const std::string &bytes) const;

    TempInstall m_install;
};

}  // namespace orvane::test
