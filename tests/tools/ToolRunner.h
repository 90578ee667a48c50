// The installation and files the command's tests run it on (runCommand of
// tests/support runs it).
#pragma once

#include "api/WorkflowFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::test {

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
