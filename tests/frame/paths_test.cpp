// The module directory, the directories beside it and the library path rules.
#include "frame/Paths.h"
#include "support/TestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// The module directory is one process-wide value from which the getters build their folders and
// file names, so most tests here set it first and then compare what the getters return. The
// fixture saves that value before each test and puts it back afterwards. Tests that also change
// the current directory or the environment undo that themselves, because the fixture covers
// neither.
class PathsTest : public ::testing::Test {
protected:
    void SetUp() override { m_saved = getModuleDirectory(); }
    // The setter takes a library path, yet a saved directory can go back through it: a value
    // ending in a slash loses nothing after that slash, and one without a slash is kept whole.
    void TearDown() override { setModuleDirectory(m_saved); }
    std::string m_saved;
};

TEST_F(PathsTest, DirectoriesEndWithASlashBesideTheLibrary) {
    setModuleDirectory("/opt/app/libOrvane_lib.so");
    EXPECT_EQ(getModuleDirectory(), "/opt/app/");
    // This default holds while kWorkDirectoryVariable is unset or empty and the ini names no
    // WORK_DIR, as both are consulted first.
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
    // A leading "./" is replaced by the module directory, while "../" is appended as it stands,
    // without being collapsed. Absolute paths and bare names come back unchanged. ".lx.so" shows
    // that a leading dot alone is not enough; the slash must follow.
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
    // The current directory belongs to the whole process, so the test stops here, before moving,
    // if it could not find its way back.
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // Nothing here creates "sub" or "a.xml", so the ".." is resolved on the text alone.
    std::string path = "sub/../a.xml";
    makeFullPath(path);
    std::string empty;
    makeFullPath(empty);
    // 300 characters exceed the limit by themselves, so the outcome does not depend on how long
    // the temporary directory's name is.
    std::string tooLong(300, 'x');
    makeFullPath(tooLong);
    // Moving back comes before the comparisons, so a failed one cannot leave later tests in the
    // temporary directory.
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
    // Read before the ini exists: a missing file counts as 0.
    int without = readDebugSwitch();
    // The relative name puts the file in the current directory, not beside the library. Lower-case
    // names and blanks around the key and value must be accepted.
    orvane::test::writeFile("Orvane.ini", "[general]\n debug = 1 \n");
    int with = readDebugSwitch();
    ASSERT_EQ(chdir(saved), 0);
    EXPECT_EQ(without, 0);
    EXPECT_EQ(with, 1);
}

TEST_F(PathsTest, TheWorkFolderCanBePlacedByTheEnvironmentOrTheIni) {
    orvane::test::TempDir dir;
    // The module directory moves into the temporary one so that the configuration file read below
    // is one the test can write and delete.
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
        // Removes the ini of the previous case. On the first pass there is none, and the failure
        // is ignored.
        unlink(getConfigurationFile().c_str());
        if (c.ini != nullptr) orvane::test::writeFile(getConfigurationFile(), c.ini);
        // The result ends in exactly one slash: "/srv/work" gains one, "./cache/" keeps its own.
        EXPECT_EQ(getWorkDirectory(), c.folder);
    }
    unsetenv(kWorkDirectoryVariable);
}

// Restores an environment variable at the end of a test.
class SavedVariable {
public:
    // The value is copied because a later setenv may invalidate the pointer from getenv. The name
    // is kept as a pointer and must outlive the object. m_set tells an unset variable from an
    // empty one.
    explicit SavedVariable(const char *name) : m_name(name) {
        const char *value = std::getenv(name);
        m_set = value != nullptr;
        if (m_set) m_value = value;
    }
    // Being a destructor, this also runs when an ASSERT leaves the test early.
    ~SavedVariable() {
        if (m_set) setenv(m_name, m_value.c_str(), 1);
        else unsetenv(m_name);
    }
    SavedVariable(const SavedVariable &) = delete;
    SavedVariable &operator=(const SavedVariable &) = delete;

private:
    const char *m_name;
    bool m_set = false;
    std::string m_value;
};

void setOrUnset(const char *name, const char *value) {
    if (value != nullptr) setenv(name, value, 1);
    else unsetenv(name);
}

// Answers -1 when stat fails, which equals no mode. The mask keeps the setuid, setgid and sticky
// bits, so a folder with one of them does not pass for 0700.
int modeOf(const std::string &path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? static_cast<int>(status.st_mode & 07777) : -1;
}

TEST_F(PathsTest, APerUserWorkFolderIsMadePrivateInTheUsersOwnFolders) {
    SavedVariable savedHome("HOME"), savedCache("XDG_CACHE_HOME"), savedWork(kWorkDirectoryVariable);
    unsetenv(kWorkDirectoryVariable);
    orvane::test::TempDir install, home, cache;
    // 0755 differs from the 0700 expected of created folders, so a change to the existing home
    // would show.
    ASSERT_EQ(chmod(home.path().c_str(), 0755), 0);
    setModuleDirectory(install.path() + "/libOrvane_lib.so");
    // An unset or relative XDG_CACHE_HOME falls back to .cache under HOME, and an absolute one
    // works even when HOME is relative. Only "~/" and $XDG_CACHE_HOME are expanded among these
    // values; "~other" and "$HOME" stay as text.
    struct Case {
        const char *name;
        const char *ini;
        const char *home;   // null: unset
        const char *cache;  // null: unset
        std::string folder;
        std::string made;  // the first folder the library had to create, empty for none
    } cases[] = {
        {"cache variable", "WORK_DIR=$XDG_CACHE_HOME/orvane/work", "H", "C", cache.path() + "/orvane/work/",
         cache.path() + "/orvane"},
        {"no cache variable", "WORK_DIR=$XDG_CACHE_HOME/orvane/work", "H", nullptr,
         home.path() + "/.cache/orvane/work/", home.path() + "/.cache"},
        {"a relative cache variable is ignored", "WORK_DIR=$XDG_CACHE_HOME/orvane/work", "H", "relative",
         home.path() + "/.cache/orvane/work/", home.path() + "/.cache"},
        {"home", "work_dir = ~/orvane-work/", "H", "C", home.path() + "/orvane-work/", home.path() + "/orvane-work"},
        {"the cache needs no home", "WORK_DIR=$XDG_CACHE_HOME/w", "relative", "C", cache.path() + "/w/",
         cache.path() + "/w"},
        {"another user's home is a plain path", "WORK_DIR=~other/w", "H", "C", "~other/w/", ""},
        {"another variable is a plain path", "WORK_DIR=$HOME/w", "H", "C", "$HOME/w/", ""},
    };
    // The cases share the same home and cache, so folders made by one are there for the next: the
    // relative cache variable finds the .cache that the case before it created.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // "H" and "C" stand for the temporary directories; other text goes into the variable as
        // written.
        setOrUnset("HOME", c.home == nullptr ? nullptr : std::string(c.home) == "H" ? home.path().c_str() : c.home);
        setOrUnset("XDG_CACHE_HOME", c.cache == nullptr            ? nullptr
                                     : std::string(c.cache) == "C" ? cache.path().c_str()
                                                                   : c.cache);
        orvane::test::writeFile(getConfigurationFile(), std::string("[GENERAL]\n") + c.ini + "\n");
        EXPECT_EQ(getWorkDirectory(), c.folder);
        if (c.made.empty()) continue;
        EXPECT_EQ(modeOf(c.folder), 0700);
        EXPECT_EQ(modeOf(c.made), 0700);
        // The folders that were there are left as they were.
        EXPECT_EQ(modeOf(home.path()), 0755);
        EXPECT_EQ(getWorkDirectory(), c.folder);  // and the second call finds it there
    }
    // The environment still wins over a per-user value.
    setenv(kWorkDirectoryVariable, "/tmp/mine", 1);
    EXPECT_EQ(getWorkDirectory(), "/tmp/mine/");
}

}  // namespace
