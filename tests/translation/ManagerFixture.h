// The translation manager on the test double, in a child process each time:
// the manager is a process-wide object that loads its libraries once.
#pragma once

#include "frame/Paths.h"
#include "frame/Trace.h"
#include "support/TestSupport.h"
#include "translation/Translator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace orvane::test {

// The double with every function (0) or without the n-th of the seven.
inline std::string fakeCompanion(int omitted = 0) {
    return std::string(ORVANE_DOUBLES_DIR) + "/fake_companion_" + std::to_string(omitted) + ".so";
}

// The library keys of an Orvane.ini: the translation library and the
// converter by their paths, the full double by default; an empty converter
// leaves its key out.
inline std::string managerIni(const std::string &translation = fakeCompanion(),
                              const std::string &converter = fakeCompanion()) {
    std::string ini = "[GENERAL]\nTHESAU_LIBRARY=" + translation + "\n";
    if (!converter.empty()) ini += "UTF8_CONVERTER_LIBRARY=" + converter + "\n";
    return ini;
}

// A module directory with an Orvane.ini, and the log of the double's calls.
class ManagerSandbox {
public:
    // The module directory is the sandbox itself, or a folder of it.
    explicit ManagerSandbox(const std::string &ini = managerIni(), const std::string &moduleFolder = std::string())
        : m_ini(ini), m_moduleFolder(moduleFolder) {}
    const TempDir &dir() const { return m_dir; }
    std::string moduleDir() const {
        return m_dir.path() + "/" + (m_moduleFolder.empty() ? std::string() : m_moduleFolder + "/");
    }

    // Runs body in a child whose module directory is the sandbox, with the
    // trace on and the double's environment cleared.
    void run(const std::function<void()> &body) const {
        runInChild([&] {
            if (!m_moduleFolder.empty()) mkdir(moduleDir().c_str(), 0700);
            if (!m_ini.empty()) writeFile(moduleDir() + "Orvane.ini", m_ini);
            setModuleDirectory(moduleDir() + "libOrvane_lib.so");
            for (const char *name : {"FAKE_ANSWER", "FAKE_FILL", "FAKE_NONUL", "FAKE_DICO", "FAKE_CONVERT"})
                unsetenv(name);
            setenv("FAKE_LOG", logFile().c_str(), 1);
            g_iDebug = 1;
            body();
        });
    }
    std::string logFile() const { return m_dir.file("calls.log"); }
    // The double's calls so far, one line each.
    std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        if (!exists(logFile())) return lines;
        std::istringstream in(readFile(logFile()));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    void clearCalls() const { writeFile(logFile(), ""); }

private:
    TempDir m_dir;
    std::string m_ini;
    std::string m_moduleFolder;
};

}  // namespace orvane::test
