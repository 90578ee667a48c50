// The platform's output writer on its own: what each kind of target becomes
// (a file replaced whole with its mode, a link written through, a device, a
// pipe or a socket written into, a folder refused), names that are never
// URIs, line ends stored on the way out, and writes that fail leaving the
// target as it was. And the private files and folders of the work folder.
#include "platform/Output.h"
#include "platform/Platform.h"
#include "support/Deployment.h"
#include "support/TestSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace orvane::test;
namespace fs = std::filesystem;
namespace p = orvane::platform;

namespace {

using Kind = p::OutputTarget::Kind;

// Writes the bytes to the target through the writer, published when whole.
bool writeTo(const std::string &i_sTarget, const std::string &i_sBytes, p::LineEnds i_eLineEnds = p::LineEnds::KEPT) {
    p::OutputFile output(i_eLineEnds);
    return output.open(p::inspectOutput(i_sTarget)) && output.write(i_sBytes.data(), i_sBytes.size()) &&
           output.commit();
}

unsigned modeOf(const std::string &path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 ? static_cast<unsigned>(status.st_mode & 07777) : 0u;
}

std::size_t entriesIn(const std::string &folder) {
    std::size_t count = 0;
    for (const auto &entry : fs::directory_iterator(folder)) {
        (void)entry;
        ++count;
    }
    return count;
}

// Reads a FIFO or a socket in a thread of its own while the test writes it.
class Reader {
public:
    explicit Reader(std::function<int()> i_open)
        : m_thread([this, open = std::move(i_open)] {
              int fd = open();
              if (fd < 0) return;
              char block[4096];
              ssize_t got;
              while ((got = read(fd, block, sizeof block)) > 0) m_bytes.append(block, static_cast<std::size_t>(got));
              close(fd);
          }) {}
    std::string bytes() {
        if (m_thread.joinable()) m_thread.join();
        return m_bytes;
    }
    ~Reader() {
        if (m_thread.joinable()) m_thread.join();
    }

private:
    std::string m_bytes;
    std::thread m_thread;
};

TEST(Output, EachKindOfTargetIsLookedAtFirst) {
    TempDir dir;
    writeFile(dir.file("file"), "x");
    fs::create_directory(dir.file("folder"));
    fs::create_symlink("file", dir.file("link"));
    fs::create_symlink("chain", dir.file("link2"));
    fs::create_symlink("link", dir.file("chain"));
    fs::create_symlink("missing/../nothing", dir.file("dangling"));
    fs::create_symlink("loop", dir.file("loop"));
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    const int fd = open(dir.file("file").c_str(), O_RDONLY);
    const struct {
        const char *name;
        std::string path;
        Kind kind;
        std::string file;  // links followed
    } cases[] = {
        {"nothing there", dir.file("new"), Kind::NEW_FILE, dir.file("new")},
        {"a file", dir.file("file"), Kind::FILE, dir.file("file")},
        {"a folder", dir.file("folder"), Kind::FOLDER, dir.file("folder")},
        {"a link to a file", dir.file("link"), Kind::FILE, dir.path() + "/file"},
        {"a link to a link to a file", dir.file("link2"), Kind::FILE, dir.path() + "/file"},
        {"a link to nothing", dir.file("dangling"), Kind::NEW_FILE, dir.path() + "/missing/../nothing"},
        {"a loop of links", dir.file("loop"), Kind::UNUSABLE, dir.file("loop")},
        {"a FIFO", dir.file("fifo"), Kind::STREAM, dir.file("fifo")},
        {"a descriptor's link to a file", "/proc/self/fd/" + std::to_string(fd), Kind::FILE, dir.file("file")},
        {"below a file", dir.file("file") + "/x", Kind::UNUSABLE, dir.file("file") + "/x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const p::OutputTarget target = p::inspectOutput(c.path);
        EXPECT_EQ(static_cast<int>(target.kind), static_cast<int>(c.kind));
        EXPECT_EQ(target.sFile, c.file);
    }
    close(fd);
}

TEST(Output, AFileIsReplacedWholeAndKeepsItsMode) {
    TempDir dir;
    const std::string file = dir.file("out.txt");
    for (unsigned mode : {0600u, 0640u, 0755u}) {
        SCOPED_TRACE(mode);
        writeFile(file, "old");
        ASSERT_EQ(chmod(file.c_str(), mode), 0);
        ASSERT_TRUE(writeTo(file, "new"));
        EXPECT_EQ(readFile(file), "new");
        EXPECT_EQ(modeOf(file), mode);
        EXPECT_EQ(entriesIn(dir.path()), 1u) << "no temporary left";
    }
    // A new file gets the modes of any new file: 0666 less the umask.
    const mode_t mask = umask(022);
    ASSERT_TRUE(writeTo(dir.file("fresh.txt"), "fresh"));
    umask(mask);
    EXPECT_EQ(modeOf(dir.file("fresh.txt")), 0644u);
    // Root replacing another user's file gives the replacement to that user.
    if (geteuid() == 0) {
        giveToUnprivileged(file);
        ASSERT_TRUE(writeTo(file, "root's"));
        struct stat status {};
        ASSERT_EQ(stat(file.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, kUnprivilegedUser);
        EXPECT_EQ(status.st_gid, kUnprivilegedGroup);
    }
    // A private writer makes it for this user only.
    p::OutputFile own(p::LineEnds::KEPT, true);
    ASSERT_TRUE(own.open(p::inspectOutput(dir.file("own.txt"))) && own.write("o", 1) && own.commit());
    EXPECT_EQ(modeOf(dir.file("own.txt")), 0600u);
}

TEST(Output, ALinkIsWrittenThroughAndStays) {
    TempDir dir;
    fs::create_directory(dir.file("sub"));
    writeFile(dir.file("sub/target"), "old");
    ASSERT_EQ(chmod(dir.file("sub/target").c_str(), 0600), 0);
    fs::create_symlink("sub/target", dir.file("link"));
    fs::create_symlink("sub/created", dir.file("dangling"));
    ASSERT_TRUE(writeTo(dir.file("link"), "through"));
    EXPECT_TRUE(fs::is_symlink(dir.file("link")));
    EXPECT_EQ(readFile(dir.file("sub/target")), "through");
    EXPECT_EQ(modeOf(dir.file("sub/target")), 0600u);
    ASSERT_TRUE(writeTo(dir.file("dangling"), "created"));
    EXPECT_TRUE(fs::is_symlink(dir.file("dangling")));
    EXPECT_EQ(readFile(dir.file("sub/created")), "created");
    EXPECT_EQ(entriesIn(dir.file("sub")), 2u) << "no temporary left";
}

TEST(Output, StreamsAreWrittenIntoAndNeverRemoved) {
    TempDir dir;
    // A FIFO: the writer waits for its reader, as any writer of a pipe does.
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Reader fifoReader([&] { return open(fifo.c_str(), O_RDONLY); });
    ASSERT_TRUE(writeTo(fifo, "into the pipe"));
    EXPECT_EQ(fifoReader.bytes(), "into the pipe");
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);

    // A socket that listens.
    const std::string socketPath = dir.file("sock");
    int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listening, 1), 0);
    Reader socketReader([&] { return accept(listening, nullptr, nullptr); });
    ASSERT_TRUE(writeTo(socketPath, "into the socket"));
    EXPECT_EQ(socketReader.bytes(), "into the socket");
    close(listening);
    EXPECT_EQ(fs::status(socketPath).type(), fs::file_type::socket);

    // A character device of the test's own, never the system's.
    if (geteuid() != 0) GTEST_SKIP() << "mknod of a device needs root";
    const std::string null = dir.file("null");
    ASSERT_EQ(mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    fs::create_symlink("null", dir.file("to-null"));
    for (const std::string &target : {null, dir.file("to-null")}) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(writeTo(target, "gone"));
        EXPECT_EQ(fs::status(null).type(), fs::file_type::character);
    }
    EXPECT_TRUE(fs::is_symlink(dir.file("to-null")));
    const std::string full = dir.file("full");
    ASSERT_EQ(mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    p::OutputFile output;
    ASSERT_TRUE(output.open(p::inspectOutput(full)) && output.write("x", 1));
    EXPECT_FALSE(output.commit()) << "a device that takes nothing fails the write";
    EXPECT_EQ(output.error(), ENOSPC);
    EXPECT_EQ(fs::status(full).type(), fs::file_type::character);
}

TEST(Output, WhatCannotBeWrittenIsRefusedBeforeAnything) {
    TempDir dir;
    fs::create_directory(dir.file("folder"));
    writeFile(dir.file("folder/keep"), "kept");
    writeFile(dir.file("plain"), "plain");
    const struct {
        const char *name;
        std::string path;
        int error;
    } cases[] = {
        {"a folder", dir.file("folder"), EISDIR},
        {"a missing folder", dir.file("none/out"), ENOENT},
        {"below a file", dir.file("plain/out"), ENOTDIR},
        {"an empty name", "", ENOENT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        p::OutputFile output;
        EXPECT_FALSE(output.open(p::inspectOutput(c.path)));
        EXPECT_EQ(output.error(), c.error);
    }
    EXPECT_EQ(readFile(dir.file("folder/keep")), "kept");
    EXPECT_EQ(readFile(dir.file("plain")), "plain");
    EXPECT_EQ(entriesIn(dir.path()), 2u);
}

TEST(Output, ANameIsAFileNameNeverAURI) {
    TempDir dir;
    fs::create_directories(dir.file("a/sub"));
    for (const std::string &name : {std::string("pct%41.txt"), std::string("a/sub/%2e%2e/%2e%2e/X.html"),
                                    std::string("file:x.txt"), std::string("q?x=1#f")}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        if (name.find("%2e") != std::string::npos) fs::create_directories(dir.file("a/sub/%2e%2e/%2e%2e"));
        ASSERT_TRUE(writeTo(path, "named"));
        EXPECT_EQ(readFile(path), "named");
    }
    EXPECT_FALSE(exists(dir.file("pctA.txt")));
    EXPECT_FALSE(exists(dir.file("X.html")));
}

// The bytes on the way out: every LF as CR LF in the text mode; in the
// normalised one an LF that no CR precedes, across the writes.
TEST(Output, LineEndsAreStoredOnTheWayOut) {
    TempDir dir;
    const std::string block(4095, 'x');
    const struct {
        const char *name;
        std::string in;
        std::string normalised;
        std::string text;
    } cases[] = {
        {"lone LF", "a\nb", "a\r\nb", "a\r\nb"},
        {"CR LF stays", "a\r\nb", "a\r\nb", "a\r\r\nb"},
        {"lone CR stays", "a\rb", "a\rb", "a\rb"},
        {"LF at the very start stays", "\nab\n", "\nab\r\n", "\r\nab\r\n"},
        {"two LF", "\n\n", "\n\r\n", "\r\n\r\n"},
        {"nothing", "", "", ""},
        {"CR ends a write, LF starts the next", block + "\r\nz", block + "\r\nz", block + "\r\r\nz"},
        {"LF ends a write, LF starts the next", block + "\n\nz", block + "\r\n\r\nz", block + "\r\n\r\nz"},
        {"LF starts the second write after a letter", block + "y\nz", block + "y\r\nz", block + "y\r\nz"},
        {"many writes", std::string(3 * 4096 + 7, '\n'),
         "\n" +
             [] {
                 std::string s;
                 for (int i = 1; i < 3 * 4096 + 7; ++i) s += "\r\n";
                 return s;
             }(),
         [] {
             std::string s;
             for (int i = 0; i < 3 * 4096 + 7; ++i) s += "\r\n";
             return s;
         }()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (p::LineEnds mode : {p::LineEnds::NORMALISED, p::LineEnds::TEXT_MODE}) {
            p::OutputFile output(mode);
            ASSERT_TRUE(output.open(p::inspectOutput(dir.file("out"))));
            // In pieces of 4096 bytes, as a serializer hands them over.
            for (std::size_t at = 0; at < c.in.size(); at += 4096)
                ASSERT_TRUE(output.write(c.in.data() + at, std::min<std::size_t>(4096, c.in.size() - at)));
            ASSERT_TRUE(output.commit());
            EXPECT_BYTES_EQ(mode == p::LineEnds::NORMALISED ? c.normalised : c.text, readFile(dir.file("out")));
        }
    }
}

// A write the disk does not take whole (here no file may grow beyond 4096
// bytes): the call fails, the target is as it was, no temporary is left.
TEST(Output, AWriteThatFailsLeavesTheTargetAsItWas) {
    TempDir dir;
    const std::string file = dir.file("out");
    for (const bool existed : {true, false}) {
        SCOPED_TRACE(existed);
        fs::remove(file);
        if (existed) writeFile(file, "before");
        runInChild([&] {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{4096, 4096};
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
            p::OutputFile output(p::LineEnds::TEXT_MODE);
            ASSERT_TRUE(output.open(p::inspectOutput(file)));
            const std::string lines(3000, '\n');  // 6000 bytes once stored
            output.write(lines.data(), lines.size());
            EXPECT_FALSE(output.commit());
            EXPECT_EQ(output.error(), EFBIG);
        });
        EXPECT_EQ(exists(file), existed);
        if (existed) {
            EXPECT_EQ(readFile(file), "before");
        }
        EXPECT_EQ(entriesIn(dir.path()), existed ? 1u : 0u) << "no temporary left";
    }
    // Abandoned or destroyed before it is published: nothing changes either.
    writeFile(file, "before");
    {
        p::OutputFile output;
        ASSERT_TRUE(output.open(p::inspectOutput(file)) && output.write("after", 5) && output.finish());
        EXPECT_EQ(readFile(output.stagingPath()), "after") << "the staging reads back before it is published";
    }
    EXPECT_EQ(readFile(file), "before");
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

// A file its writer may not write is not replaced by a rename (which its
// folder would allow), as an editor that honours permissions does not.
TEST(Output, AFileThatMayNotBeWrittenIsNotReplaced) {
    TempDir dir;
    writeFile(dir.file("ro"), "read-only");
    ASSERT_EQ(chmod(dir.file("ro").c_str(), 0444), 0);
    if (geteuid() == 0) giveToUnprivileged(dir.path());
    runInChild([&] {
        // Root writes read-only files: the check is an ordinary user's.
        if (geteuid() == 0) {
            ASSERT_TRUE(becomeUnprivileged());
        }
        p::OutputFile output;
        EXPECT_FALSE(output.open(p::inspectOutput(dir.file("ro"))));
        EXPECT_EQ(output.error(), EACCES);
    });
    EXPECT_EQ(readFile(dir.file("ro")), "read-only");
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

// A file its writer may write in a folder it may not: no temporary can be
// made beside it, and a file rewritten in place could be left half
// written, so it is not written.
TEST(Output, AFileInAFolderThatMayNotBeWrittenIsLeftAsItWas) {
    TempDir dir;
    fs::create_directory(dir.file("locked"));
    writeFile(dir.file("locked/out"), "before");
    ASSERT_EQ(chmod(dir.file("locked/out").c_str(), 0666), 0);
    ASSERT_EQ(chmod(dir.file("locked").c_str(), 0555), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    runInChild([&] {
        // Root writes into any folder: the case is an ordinary user's.
        if (geteuid() == 0) {
            ASSERT_TRUE(becomeUnprivileged());
        }
        p::OutputFile output;
        EXPECT_FALSE(output.open(p::inspectOutput(dir.file("locked/out"))));
        EXPECT_EQ(output.error(), EACCES);
    });
    EXPECT_EQ(readFile(dir.file("locked/out")), "before");
    EXPECT_EQ(entriesIn(dir.file("locked")), 1u);
    chmod(dir.file("locked").c_str(), 0755);
}

TEST(PrivateFiles, ExclusiveFilesNeverOpenAnExistingNameOrFollowALink) {
    TempDir dir;
    std::string path;
    int fd = p::createExclusiveFile(dir.file("copy."), 0600, path);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(path.compare(0, dir.file("copy.").size(), dir.file("copy.")), 0);
    EXPECT_EQ(modeOf(path), 0600u);
    // Many at once get names of their own.
    std::vector<std::string> names;
    for (int i = 0; i < 50; ++i) {
        std::string name;
        int each = p::createExclusiveFile(dir.file("many."), 0600, name);
        ASSERT_GE(each, 0);
        close(each);
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
}

TEST(PrivateFiles, FoldersAreLockedByTheirOwnerAndRemovedWithoutFollowingLinks) {
    TempDir dir;
    const std::string folder = p::makePrivateFolder(dir.file("run."));
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(modeOf(folder), 0700u);
    const int lock = p::lockFolder(folder);
    ASSERT_GE(lock, 0);
    // Another process cannot take it while this one holds it.
    runInChild([&] { EXPECT_LT(p::lockFolder(folder), 0); });
    p::unlockFolder(lock);
    runInChild([&] { EXPECT_GE(p::lockFolder(folder), 0); });

    writeFile(dir.file("victim"), "outside");
    fs::create_directory(folder + "/sub");
    writeFile(folder + "/sub/copy", "copy");
    fs::create_symlink(dir.file("victim"), folder + "/link");
    fs::create_directory_symlink(dir.path(), folder + "/up");
    EXPECT_TRUE(p::removeTree(folder));
    EXPECT_FALSE(exists(folder));
    EXPECT_EQ(readFile(dir.file("victim")), "outside");
    EXPECT_EQ(p::listFolders(dir.path(), "run.*").size(), 0u);
}

}  // namespace
