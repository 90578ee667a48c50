// A private folder's files appear whole or not at all: a reader that races a
// writer publishing under one name only ever reads one whole version; a
// second name made of an entry is a new file, never one over another.
#include "platform/PrivateFolder.h"
#include "support/TestSupport.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

using orvane::platform::PrivateFolder;
using namespace orvane::test;
namespace fs = std::filesystem;

namespace {

TEST(PrivateFolder, AReaderNeverSeesAPartOfAPublishedFile) {
    TempDir dir;
    const std::string folder = dir.file("f");
    PrivateFolder writer;
    ASSERT_EQ(writer.open(folder, true), PrivateFolder::Refusal::NONE);
    constexpr std::size_t kSize = 1 << 20;
    // Published before the fork, so the reader's first read already finds an entry.
    ASSERT_TRUE(writer.publish("entry", std::string(kSize, 'a')));
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child has to end inside this block; if it went on, it would run the reader's half of the
    // test too.
    if (pid == 0) {
        childMain([&] {
            PrivateFolder own;
            ASSERT_EQ(own.open(folder, false), PrivateFolder::Refusal::NONE);
            // Each version repeats one letter, from 'a' in round 0 through 'z' in round 25 and 'a'
            // again in round 26. All have the same size, so a short read or a second letter
            // betrays a partial file.
            for (int round = 0; round < 40; ++round)
                ASSERT_TRUE(own.publish("entry", std::string(kSize, static_cast<char>('a' + round % 26))));
        });
    }
    PrivateFolder reader;
    ASSERT_EQ(reader.open(folder, false), PrivateFolder::Refusal::NONE);
    int status = 0;
    // waitpid returns 0 while the child runs, so reading stops after 400 rounds or once the writer
    // has ended. In the latter case this call has already collected its status.
    for (int round = 0; round < 400 && waitpid(pid, &status, WNOHANG) == 0; ++round) {
        std::string bytes;
        ASSERT_TRUE(reader.read("entry", bytes, kSize));
        ASSERT_EQ(bytes.size(), kSize);
        ASSERT_EQ(bytes.find_first_not_of(bytes[0]), std::string::npos) << "a mixture of two versions";
    }
    // Waits only if the child is still running. If the loop has collected it, waitpid returns -1
    // and the status stored there stands.
    if (waitpid(pid, &status, WNOHANG) == 0) {
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Nothing but the published name may remain, so a temporary left by any of the publications
    // fails here.
    for (const auto &entry : fs::directory_iterator(folder)) EXPECT_EQ(entry.path().filename(), "entry");
}

TEST(PrivateFolder, OpeningRefusesWhatIsNotPrivate) {
    struct Case {
        const char *name;
        void (*make)(const std::string &);
        PrivateFolder::Refusal refusal;
    } cases[] = {
        {"missing", [](const std::string &) {}, PrivateFolder::Refusal::MISSING},
        {"a file", [](const std::string &path) { writeFile(path, "x"); }, PrivateFolder::Refusal::NOT_A_FOLDER},
        {"a link to a folder",
         [](const std::string &path) {
             // The link leads to a real folder, so the refusal is due to the link itself.
             fs::create_directory(path + ".real");
             fs::create_directory_symlink(path + ".real", path);
         },
         PrivateFolder::Refusal::NOT_A_FOLDER},
        {"writable by its group",
         [](const std::string &path) {
             fs::create_directory(path);
             // Set explicitly, since the umask would otherwise decide the mode of the new folder.
             chmod(path.c_str(), 0770);
         },
         PrivateFolder::Refusal::WRITABLE_BY_OTHERS},
        {"private",
         [](const std::string &path) {
             fs::create_directory(path);
             chmod(path.c_str(), 0700);
         },
         PrivateFolder::Refusal::NONE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new parent for each case, so that "f" exists only if the case makes it.
        TempDir dir;
        c.make(dir.file("f"));
        PrivateFolder folder;
        // With false the missing folder is reported; the other tests pass true to have it made.
        EXPECT_EQ(folder.open(dir.file("f"), false), c.refusal);
    }
}

TEST(PrivateFolder, APlacedEntryIsANewFileWithTheEntrysBytes) {
    TempDir dir;
    PrivateFolder folder;
    ASSERT_EQ(folder.open(dir.file("f"), true), PrivateFolder::Refusal::NONE);
    ASSERT_TRUE(folder.publish("entry", "bytes"));
    EXPECT_TRUE(folder.placeAt("entry", dir.file("placed")));
    EXPECT_EQ(readFile(dir.file("placed")), "bytes");
    // Never over a file, nor through a link planted there.
    writeFile(dir.file("taken"), "mine");
    EXPECT_FALSE(folder.placeAt("entry", dir.file("taken")));
    EXPECT_EQ(readFile(dir.file("taken")), "mine");
    // The link's target does not exist, so a placement that followed the link would create
    // "elsewhere".
    fs::create_symlink(dir.file("elsewhere"), dir.file("link"));
    EXPECT_FALSE(folder.placeAt("entry", dir.file("link")));
    EXPECT_FALSE(exists(dir.file("elsewhere")));
    // A failed placement must not leave an empty file under the new name either.
    EXPECT_FALSE(folder.placeAt("missing", dir.file("other")));
    EXPECT_FALSE(exists(dir.file("other")));
}

}  // namespace
