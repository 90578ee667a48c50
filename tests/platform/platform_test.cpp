// The platform layer: ini reading, full paths, listing, file operations and
// the Windows text mode.
#include "platform/Platform.h"
#include "support/TestSupport.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace p = orvane::platform;
using orvane::test::readFile;
using orvane::test::TempDir;
using orvane::test::writeFile;

namespace {

// The lookups use another case than the file, so "GENERAL" has to find " [ general ] " with its
// blanks, and "DEBUG" has to find "  Debug  =  1  ".
TEST(IniTest, ReadsValuesWithWindowsSemantics) {
    TempDir dir;
    std::string ini = dir.file("a.ini");
    writeFile(ini, "; comment\n"
                   "[Other]\nKEY=other\n"
                   " [ general ] \n"
                   "  Debug  =  1  \n"
                   "debug=2\n"
                   "Path = ./lib/lx.so\r\n"
                   "Neg=-12abc\n"
                   "Word=abc\n"
                   "Plus=+7\n");
    EXPECT_EQ(p::iniReadInt("GENERAL", "DEBUG", 9, ini), 1);  // first match wins
    // Neither the blanks around the equals sign nor the CR before the line end may reach the
    // value.
    EXPECT_EQ(p::iniReadString("GENERAL", "PATH", "", ini), "./lib/lx.so");
    // A number is read from its leading sign and digits: "-12abc" gives -12. "abc" has none and
    // gives 0, not the default 9, which is kept for an absent key.
    EXPECT_EQ(p::iniReadInt("GENERAL", "NEG", 9, ini), -12);
    EXPECT_EQ(p::iniReadInt("GENERAL", "WORD", 9, ini), 0);
    EXPECT_EQ(p::iniReadInt("GENERAL", "PLUS", 9, ini), 7);
    EXPECT_EQ(p::iniReadInt("GENERAL", "MISSING", 9, ini), 9);
    EXPECT_EQ(p::iniReadString("OTHER", "key", "d", ini), "other");
    // A missing section or a missing file gives the default, just as a missing key does.
    EXPECT_EQ(p::iniReadString("NONE", "key", "d", ini), "d");
    EXPECT_EQ(p::iniReadString("GENERAL", "DEBUG", "d", dir.file("missing.ini")), "d");
}

TEST(IniTest, StringValuesAreCutToTheBuffer) {
    TempDir dir;
    std::string ini = dir.file("a.ini");
    writeFile(ini, "[GENERAL]\nTHESAU_LIBRARY=" + std::string(400, 'x') + "\n");
    // Of the 400 characters stored 259 come back: a longer value is shortened, not refused or
    // replaced by the default.
    EXPECT_EQ(p::iniReadString("GENERAL", "THESAU_LIBRARY", "", ini).size(), 259u);
}

// The paths are worked out as text, so none of them has to exist. ".." drops the component before
// it, stays at the root when there is none, and a trailing slash is kept.
TEST(FullPathTest, ResolvesLexically) {
    struct Case {
        const char *in;
        const char *out;
    } cases[] = {
        {"/a/b/../c", "/a/c"},
        {"/a/./b//c", "/a/b/c"},
        {"/..", "/"},
        {"/a/b/", "/a/b/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        std::string full;
        ASSERT_TRUE(p::fullPathName(c.in, full));
        EXPECT_EQ(full, c.out);
    }
    std::string full;
    EXPECT_FALSE(p::fullPathName("", full));
}

TEST(ListDirectoryTest, MatchesWithoutRegardToCaseSortedByName) {
    TempDir dir;
    for (const char *name : {"b.XSL", "a.xsl", "c.xml", "MODELE1.XSL.fr", "x.TRD.de"}) writeFile(dir.file(name), "");
    mkdir(dir.file("d.xsl").c_str(), 0755);  // a directory is no template
    // The pattern has to cover the whole name, so "*.xsl" passes over MODELE1.XSL.fr. b.XSL was
    // created first, yet a.xsl leads the result.
    EXPECT_EQ(p::listDirectory(dir.path(), "*.xsl"), (std::vector<std::string>{"a.xsl", "b.XSL"}));
    EXPECT_EQ(p::listDirectory(dir.path(), "*.xsl.*"), (std::vector<std::string>{"MODELE1.XSL.fr"}));
    EXPECT_EQ(p::listDirectory(dir.path(), "*.trd.*"), (std::vector<std::string>{"x.TRD.de"}));
    // A folder that is not there gives an empty list, the same answer as one without matches.
    EXPECT_TRUE(p::listDirectory(dir.file("missing"), "*").empty());
}

// Files are written through the output writer (output_test.cpp); a file is
// deleted by name.
TEST(FileOperationsTest, DeleteRemovesAFileOnce) {
    TempDir dir;
    writeFile(dir.file("c"), "gamma");
    EXPECT_TRUE(p::fileExists(dir.file("c")));
    EXPECT_TRUE(p::deleteFile(dir.file("c")));
    EXPECT_FALSE(p::deleteFile(dir.file("c")));
    EXPECT_FALSE(p::fileExists(dir.file("c")));
}

TEST(ModuleTest, ModuleFileNameIsAbsolute) {
    std::string name = p::moduleFileName();
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(name[0], '/');
}

TEST(UserFoldersTest, HomeComesFromHomeOrTheUserDatabase) {
    const char *saved = std::getenv("HOME");
    // Copied before HOME changes, because setenv may invalidate the pointer getenv returned. After
    // that the pointer only tells whether HOME was set.
    std::string savedHome = saved != nullptr ? saved : "";
    const passwd *entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    // Also a copy: getpwuid returns static storage that a later lookup may overwrite.
    const std::string fromDatabase = entry->pw_dir;
    struct Case {
        const char *name;
        const char *home;  // null: unset
        std::string expected;
    } cases[] = {
        {"absolute", "/srv/someone", "/srv/someone"},
        {"unset", nullptr, fromDatabase},
        {"empty", "", fromDatabase},
        {"relative", "someone", fromDatabase},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.home != nullptr) setenv("HOME", c.home, 1);
        else unsetenv("HOME");
        EXPECT_EQ(p::homeDirectory(), c.expected);
    }
    // The environment belongs to the whole process, so later tests would see the last case's HOME.
    // An unset HOME is unset again, not left empty.
    if (saved != nullptr) setenv("HOME", savedHome.c_str(), 1);
    else unsetenv("HOME");
}

TEST(UserFoldersTest, PrivateFoldersAreMadeOnlyWhereTheyCanBe) {
    TempDir dir;
    writeFile(dir.file("file"), "x");
    EXPECT_TRUE(p::makePrivateDirectories(dir.file("a/b/c")));
    EXPECT_TRUE(p::isDirectory(dir.file("a/b/c")));
    EXPECT_TRUE(p::makePrivateDirectories(dir.file("a/b/c")));  // there already
    // A regular file stands where a parent folder is needed.
    EXPECT_FALSE(p::makePrivateDirectories(dir.file("file/sub")));
    EXPECT_FALSE(p::makePrivateDirectories("relative/sub"));
    EXPECT_FALSE(p::makePrivateDirectories(""));
}

}  // namespace
