// The module directory, the directories beside it and the library path rules.
#include "frame/Paths.h"
#include "support/TestSupport.h"

#include <unistd.h>

namespace {

class PathsTest : public ::testing::Test {
protected:
    void SetUp() override { m_saved = getModuleDirectory(); }
    void TearDown() override { setModuleDirectory(m_saved); }
    std::string m_saved;
};

TEST_F(PathsTest, DirectoriesEndWithASlashBesideTheLibrary) {
    setModuleDirectory("/opt/app/libOrvane_lib.so");
    EXPECT_EQ(getModuleDirectory(), "/opt/app/");
    EXPECT_EQ(getWorkDirectory(), "/opt/app/Work/");
    EXPECT_EQ(getModelesDirectory(), "/opt/app/Modeles/");
    EXPECT_EQ(getConfigurationFile(), "/opt/app/Orvane.ini");
}

TEST_F(PathsTest, ANameWithoutSlashIsKeptWhole) {
    setModuleDirectory("libOrvane_lib.so");
    EXPECT_EQ(getModuleDirectory(), "libOrvane_lib.so");
}

TEST_F(PathsTest, LibraryValuesResolveAgainstTheModuleDirectory) {
    setModuleDirectory("/opt/app/libOrvane_lib.so");
    struct Case {
        const char *value;
        const char *path;
    } cases[] = {
        {"./lib/lx.so", "/opt/app/lib/lx.so"},
        {"../lx.so", "/opt/app/../lx.so"},
        {"/abs/lx.so", "/abs/lx.so"},
        {"lexiconLib.so", "lexiconLib.so"},
        {".lx.so", ".lx.so"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(resolveLibraryPath(c.value), c.path);
    }
}

TEST_F(PathsTest, MakeFullPathJoinsTheCurrentDirectory) {
    orvane::test::TempDir dir;
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    std::string path = "sub/../a.xml";
    makeFullPath(path);
    std::string empty;
    makeFullPath(empty);
    std::string tooLong(300, 'x');
    makeFullPath(tooLong);
    ASSERT_EQ(chdir(saved), 0);
    EXPECT_EQ(path, dir.path() + "/a.xml");
    EXPECT_EQ(empty, "");
    EXPECT_EQ(tooLong, std::string(300, 'x'));  // a full name past 259 characters leaves the path alone
}

TEST_F(PathsTest, DebugSwitchComesFromTheCurrentDirectory) {
    orvane::test::TempDir dir;
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    int without = readDebugSwitch();
    orvane::test::writeFile("Orvane.ini", "[general]\n debug = 1 \n");
    int with = readDebugSwitch();
    ASSERT_EQ(chdir(saved), 0);
    EXPECT_EQ(without, 0);
    EXPECT_EQ(with, 1);
}

TEST_F(PathsTest, TheWorkFolderCanBePlacedByTheEnvironmentOrTheIni) {
    orvane::test::TempDir dir;
    setModuleDirectory(dir.path() + "/libOrvane_lib.so");
    struct Case {
        const char *name;
        const char *environment;  // null: unset
        const char *ini;          // null: no ini file
        std::string folder;
    } cases[] = {
        {"default", nullptr, nullptr, dir.path() + "/Work/"},
        {"ini without the key", nullptr, "[GENERAL]\nDEBUG=1\n", dir.path() + "/Work/"},
        {"ini, absolute", nullptr, "[GENERAL]\nWORK_DIR=/srv/work\n", "/srv/work/"},
        {"ini, beside the library", nullptr, "[general]\n work_dir = ./cache/ \n", dir.path() + "/cache/"},
        {"environment wins", "/tmp/mine", "[GENERAL]\nWORK_DIR=/srv/work\n", "/tmp/mine/"},
        {"empty environment is unset", "", "[GENERAL]\nWORK_DIR=/srv/work\n", "/srv/work/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.environment != nullptr) setenv(kWorkDirectoryVariable, c.environment, 1);
        else unsetenv(kWorkDirectoryVariable);
        unlink(getConfigurationFile().c_str());
        if (c.ini != nullptr) orvane::test::writeFile(getConfigurationFile(), c.ini);
        EXPECT_EQ(getWorkDirectory(), c.folder);
    }
    unsetenv(kWorkDirectoryVariable);
}

}  // namespace
