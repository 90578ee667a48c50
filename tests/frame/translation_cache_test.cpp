// The translation cache's folder and its cleaning at each catalogue: the
// temporaries a process left, the entries unused for too long, then the
// least recently used while all take more than the bound; files that are no
// entries stay. Each case runs in a child process with the library's folder
// in a temporary installation.
#include "frame/Paths.h"
#include "frame/TranslationCache.h"
#include "support/TestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace orvane::test;
namespace fs = std::filesystem;

namespace {

// Ages are given in seconds, while TRANSLATION_CACHE_DAYS counts days. The first test ages files
// on disk, lets a child process start the cache and then looks at what is left; the second checks
// where the folder is made and with which modes; the last needs no folder, as it only takes key
// texts apart.
constexpr long long kDay = 86400;

// A file of `size` bytes last used `age` seconds ago.
void makeFile(const std::string &path, std::size_t size, long long age) {
    writeFile(path, std::string(size, 'x'));
    timespec times[2] = {};
    clock_gettime(CLOCK_REALTIME, &times[0]);
    // Set after the write, which would otherwise make the file new again. Access and modification
    // time get the same value, so the age is the same whichever of them is read.
    times[0].tv_sec -= age;
    times[1] = times[0];
    ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, 0));
}

// An entry is a 64-character key followed by ".copy" or ".head". The cleaning goes by that form,
// so 64 letters without a suffix are left alone however old.
std::string entryName(char letter, const char *suffix) { return std::string(64, letter) + suffix; }

TEST(TranslationCacheFolder, TheCatalogueRemovesWhatIsStale) {
    struct File {
        std::string name;
        std::size_t size;
        long long age;
        bool stays;
    };
    // In the case over the bound the three files take 600 + 300 + 300 = 1200 KiB against 1024.
    // Removing the oldest leaves 600, so the cleaning must stop there and keep the other two. The
    // age cases put one file on each side of the limit, such as 31 and 29 days around the default
    // of thirty.
    struct Case {
        const char *name;
        std::string settings;
        std::vector<File> files;
    } cases[] = {
        {"temporaries by age",
         "",
         {{"tmp-abcdef", 10, 2 * 3600, false}, {"tmp-ghijkl", 10, 60, true}, {entryName('a', ".copy"), 10, 60, true}}},
        {"entries unused for the days",
         "TRANSLATION_CACHE_DAYS=2\n",
         {{entryName('a', ".copy"), 10, 3 * kDay, false},
          {entryName('b', ".head"), 10, 3 * kDay, false},
          {entryName('c', ".copy"), 10, kDay, true}}},
        {"thirty days by default",
         "",
         {{entryName('a', ".copy"), 10, 31 * kDay, false}, {entryName('b', ".copy"), 10, 29 * kDay, true}}},
        {"the least recently used over the bound",
         "TRANSLATION_CACHE_MB=1\n",
         {{entryName('a', ".copy"), 600 * 1024, 300, false},
          {entryName('b', ".copy"), 300 * 1024, 200, true},
          {entryName('c', ".copy"), 300 * 1024, 100, true}}},
        {"files that are no entries",
         "TRANSLATION_CACHE_DAYS=1\n",
         {{"notes.txt", 10, 40 * kDay, true}, {std::string(64, 'd'), 10, 40 * kDay, true}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempInstall install(TempInstall::foldersOnly());
        // The settings of the case are appended to the [GENERAL] section, so they need no section
        // line of their own.
        install.writeIni("[GENERAL]\nTRANSLATION_CACHE=1\n" + c.settings);
        const std::string folder = install.file("cache");
        ASSERT_TRUE(fs::create_directory(folder));
        // Sets the mode explicitly, since the one from create_directory depends on the umask.
        ASSERT_EQ(0, chmod(folder.c_str(), 0700));
        for (const File &file : c.files) makeFile(folder + "/" + file.name, file.size, file.age);
        // The environment, the module directory and the started cache are process state, so a
        // child gives each case a fresh start. The files are on disk, where the parent can check
        // them afterwards.
        runInChild([&] {
            setenv("ORVANE_TRANSLATION_CACHE_DIR", folder.c_str(), 1);
            unsetenv("ORVANE_TRANSLATION_CACHE");
            // Comes before the start, because the ini that turns the cache on is found through the
            // module directory.
            setModuleDirectory(install.libraryPath());
            startTranslationCache();
            EXPECT_EQ(translationCacheFolder(), folder + "/");
        });
        for (const File &file : c.files) EXPECT_EQ(exists(folder + "/" + file.name), file.stays) << file.name;
    }
}

TEST(TranslationCacheFolder, ItIsMadePrivateBesideTheWorkFolder) {
    TempInstall install(TempInstall::foldersOnly());
    install.writeIni("[GENERAL]\nTRANSLATION_CACHE=1\n");
    // The effective user id is part of the name, so two users of one installation get separate
    // folders: user 1000 gets orvane-cache-1000.
    const std::string expected = install.file("orvane-cache-" + std::to_string(geteuid())) + "/";
    runInChild([&] {
        unsetenv("ORVANE_TRANSLATION_CACHE_DIR");
        unsetenv("ORVANE_TRANSLATION_CACHE");
        unsetenv("ORVANE_WORK_DIR");
        // With no mask to remove bits, the 0700 and 0600 checked below must come from the library
        // itself.
        umask(0);
        setModuleDirectory(install.libraryPath());
        startTranslationCache();
        EXPECT_EQ(translationCacheFolder(), expected);
        // An entry is published whole and read back; a key is no path.
        EXPECT_TRUE(publishCacheEntry(std::string(64, 'e'), CacheEntry::HEADER, "1:a "));
        std::string bytes;
        EXPECT_TRUE(readCacheEntry(std::string(64, 'e'), CacheEntry::HEADER, bytes));
        EXPECT_EQ(bytes, "1:a ");
        // As a path this key would lead out of the folder to escape.head in the installation. It
        // must be refused, and the parent checks at the end that no such file appeared.
        EXPECT_FALSE(publishCacheEntry("../escape", CacheEntry::HEADER, "x"));
    });
    struct stat status {};
    ASSERT_EQ(0, lstat(expected.c_str(), &status));
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // lstat does not follow a link in the last part of the path, so this is the mode of the entry
    // itself.
    ASSERT_EQ(0, lstat((expected + std::string(64, 'e') + ".head").c_str(), &status));
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_FALSE(exists(install.file("escape.head")));
}

TEST(TranslationCacheFolder, KeyFieldsComeBackAsTheyWent) {
    // A field is the length, a colon, the value and a blank, so "a" becomes "1:a ". The length
    // decides where a value ends, which is why "b c:d" survives with its own blank and colon.
    // "9:abc " fails because fewer than nine bytes follow the colon.
    struct Case {
        const char *name;
        std::string text;
        bool parses;
        std::vector<std::string> values;
    } cases[] = {
        {"values", keyField("a") + keyField("") + keyField("b c:d"), true, {"a", "", "b c:d"}},
        {"nothing", "", true, {}},
        {"a length past the end", "9:abc ", false, {}},
        {"no length", ":abc ", false, {}},
        {"no blank after the value", "1:ab", false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> values;
        EXPECT_EQ(splitKeyFields(c.text, values), c.parses);
        // After a failed split the contents of the vector are left open, so only a successful one
        // is compared.
        if (c.parses) {
            EXPECT_EQ(values, c.values);
        }
    }
}

}  // namespace
