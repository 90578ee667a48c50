// The command in real deployments: --work places the library's work folder,
// runs side by side on one installation each keep their copies apart, and
// the library writes devices and links itself.
#include "../api/WorkflowFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace orvane::test {
namespace {

namespace fs = std::filesystem;

class WorkOption : public ::testing::Test {
protected:
    void SetUp() override {
        m_install.writeIni(iniWith());
        writeFile(m_install.file("fr.xlf"), dictionary("fr", {{"P1", "Rapport"}}));
        m_install.addModele("report.xsl", modeleXsl(10, "1", 1, "<h1><xsl:value-of select='/Projet/t'/></h1>", "html"));
        m_install.addModele("summary.xsl", modeleXsl(10, "1", 2, "<xsl:value-of select='/Projet/t'/>"));
        writeFile(m_install.file("project.xml"), sourceXml(10, "1", "<t>@P1</t>"));
    }
    CommandResult run(std::vector<std::string> arguments, const std::vector<std::string> &environment = {}) {
        std::vector<std::string> globals = {"--install", m_install.path(), "--lang",
                                            "fr",        "--dict",         m_install.file("fr.xlf")};
        arguments.insert(arguments.begin(), globals.begin(), globals.end());
        return runTool(arguments, std::string(), m_install.path(), environment);
    }
    TempInstall m_install;
};

TEST_F(WorkOption, TheWorkFolderIsWhereWorkSaysAndNothingIsLeftThere) {
    TempDir elsewhere;
    CommandResult result = run({"--work", elsewhere.path(), "formats", "project.xml"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "project.xml: type 10, 2 formats\n  1    report.xsl\n  2    summary.xsl\n");
    EXPECT_TRUE(fs::is_empty(elsewhere.path())) << "the run's copies went with it";
    EXPECT_TRUE(fs::is_empty(m_install.workDir())) << "the installation's Work/ was not used";
    // A relative one is taken from the current folder.
    fs::create_directory(m_install.file("mine"));
    result = run({"project", "project.xml", "--format", "2", "-o", "out.txt", "--work", "mine"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(m_install.file("out.txt")), "Rapport");
    // One that does not exist is named, with how to set another.
    result = run({"--work", m_install.file("none"), "formats", "project.xml"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("the translated copies cannot be written into the work folder " + m_install.file("none") +
                              "/: the folder " + m_install.file("none") +
                              " does not exist; create it and let it be written, or give a folder of your own with "
                              "--work DIR"),
              std::string::npos)
        << result.err;
}

// Runs of the command at once on one installation and one work folder, each
// on a data file of its own: each lists its two formats and projects its
// own data, however the others go.
TEST_F(WorkOption, RunsSideBySideKeepTheirCopiesApart) {
    constexpr int kRuns = 8;
    for (int i = 0; i < kRuns; ++i)
        writeFile(m_install.file("p" + std::to_string(i) + ".xml"),
                  sourceXml(10, "1", "<t>run " + std::to_string(i) + "</t>"));
    std::vector<pid_t> runs;
    for (int i = 0; i < kRuns; ++i) {
        std::fflush(nullptr);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const std::string name = "p" + std::to_string(i);
            bool sound = true;
            for (int round = 0; round < 5 && sound; ++round) {
                CommandResult formats = run({"formats", name + ".xml"});
                CommandResult project = run({"project", name + ".xml", "--format", "2", "-o", name + ".txt"});
                sound = formats.exitCode == 0 && formats.out.find("2 formats") != std::string::npos &&
                        project.exitCode == 0 && readFile(m_install.file(name + ".txt")) == "run " + std::to_string(i);
            }
            _exit(sound ? 0 : 1);
        }
        runs.push_back(child);
    }
    for (int i = 0; i < kRuns; ++i) {
        int status = 0;
        ASSERT_EQ(waitpid(runs[static_cast<std::size_t>(i)], &status, 0), runs[static_cast<std::size_t>(i)]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run " << i;
    }
    EXPECT_TRUE(fs::is_empty(m_install.workDir())) << "every run's folder went with it";
}

// An output that is a link or a device goes to the library as it is: the
// link stays, the device is written into.
TEST_F(WorkOption, TheLibraryWritesLinksAndDevicesThroughThemselves) {
    fs::create_symlink("real.txt", m_install.file("link.txt"));
    CommandResult result = run({"project", "project.xml", "--format", "2", "-o", "link.txt"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(fs::is_symlink(m_install.file("link.txt")));
    EXPECT_EQ(readFile(m_install.file("real.txt")), "Rapport");
    if (geteuid() != 0) GTEST_SKIP() << "mknod of a device needs root";
    ASSERT_EQ(mknod(m_install.file("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    for (const std::vector<std::string> &arguments :
         {std::vector<std::string>{"project", "project.xml", "--format", "1", "-o", "null"},
          std::vector<std::string>{"translate", "project.xml", "null"}}) {
        SCOPED_TRACE(arguments.front());
        result = run(arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(fs::symlink_status(m_install.file("null")).type(), fs::file_type::character);
    }
}

}  // namespace
}  // namespace orvane::test
