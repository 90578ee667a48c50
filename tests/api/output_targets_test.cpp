// Every export that writes a file the host names, against every kind of
// target: a file (its mode kept), a read-only file, a link to a file or to
// nothing, a device of the test's own, a FIFO, a folder, names that a URI
// reader would change, the call's input by another spelling or a hard link,
// and each file of the installation. The answer, the code, and what is on
// disk afterwards; nothing hangs (each export runs in a child with a time
// limit).
#include "support/Deployment.h"
#include "support/ReliabilitySupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

using namespace orvane::test;
namespace fs = std::filesystem;

namespace {

// Runs each export that writes a file against a table of possible targets and checks the answer,
// the error code and the state of the disk. One test is made per export, and it walks the whole
// target table with a new installation for each entry. The target is created first, its expected
// outcome worked out from the export, and the call then made in a child process under a time
// limit. The child checks the answer and the code, while the parent afterwards checks the files,
// which are all that the two share.
constexpr unsigned kTimeLimit = 120;
// Seeds the targets that exist beforehand. A successful write must leave something other than this
// text, and a failed one must leave it in place.
const char kOld[] = "from an earlier run";

// An export that writes a file, with the input whose name a target may take.
struct Export {
    const char *name;
    // The state the library is brought to before the call.
    Ready ready;
    bool rewritesItsInput;  // an output naming the input is the input rewritten in place
    // A member function rather than a path, since each target gets its own installation and the
    // path is known only then.
    std::string (RobustInstall::*input)() const;
    int refusedCode;     // the code of a refused target, for the exports with a record
    int unwritableCode;  // the code of a target that cannot be written
    // Gives the exports one signature. Those that take no error record ignore the last argument,
    // and have kNoCode for both codes.
    std::function<int(const Api &, const RobustInstall &, const std::string &, T_ErrorReport &)> call;
};

// The whole record is zeroed first, so the fields not set here and the bytes behind both strings
// reach the library as zeros.
T_Modification montant() {
    T_Modification record;
    std::memset(&record, 0, sizeof record);
    std::strcpy(record.szPath, "projet/montant");
    std::strcpy(record.szValue, "7");
    record.cKind = MODIFICATION_TEXT;
    return record;
}

// Marks an export without an error record, for which the test checks the answer alone.
const int kNoCode = -1;

// Where an export has a record, its two codes may be equal or not: ParseAndTranslate gives the
// same one for a refused and an unwritable target, ProjectionXML gives two different ones.
const Export kExports[] = {
    {"ParseAndTranslate", Ready::Language, true, &RobustInstall::doc, XML_ERR_CREATION_FICHIER_CIBLE,
     XML_ERR_CREATION_FICHIER_CIBLE,
     [](const Api &api, const RobustInstall &i, const std::string &target, T_ErrorReport &report) {
         return api.ParseAndTranslate(i.doc().c_str(), target.c_str(), &report);
     }},
    {"FileModificationsEx", Ready::Language, true, &RobustInstall::doc, kNoCode, kNoCode,
     [](const Api &api, const RobustInstall &i, const std::string &target, T_ErrorReport &) {
         T_Modification record = montant();
         return api.FileModificationsEx(i.doc().c_str(), target.c_str(), 1, &record, 0);
     }},
    {"ProjectionXML", Ready::SourceOpen, false, &RobustInstall::doc, XML_ERR_PARAMETRE, XML_ERR_CREATION_FICHIER_CIBLE,
     [](const Api &api, const RobustInstall &, const std::string &target, T_ErrorReport &report) {
         // No input is passed: the export works on the source opened beforehand, which is why its
         // entry asks for Ready::SourceOpen.
         return api.ProjectionXML(target.c_str(), 1, 0, &report);
     }},
    {"ProjectXML mode 0", Ready::Language, false, &RobustInstall::doc, kNoCode, kNoCode,
     [](const Api &api, const RobustInstall &i, const std::string &target, T_ErrorReport &) {
         return api.ProjectXML(i.doc().c_str(), i.stylesheet().c_str(), target.c_str(), 0, nullptr, 1);
     }},
    {"ProjectXML mode 1", Ready::Language, false, &RobustInstall::doc, kNoCode, kNoCode,
     [](const Api &api, const RobustInstall &i, const std::string &target, T_ErrorReport &) {
         return api.ProjectXML(i.doc().c_str(), i.stylesheet().c_str(), target.c_str(), 1, nullptr, 1);
     }},
    {"DecryptProjectXML", Ready::Language, false, &RobustInstall::encrypted, kNoCode, kNoCode,
     [](const Api &api, const RobustInstall &i, const std::string &target, T_ErrorReport &) {
         return api.DecryptProjectXML(i.encrypted().c_str(), i.stylesheet().c_str(), kFixtureKey, 16, target.c_str());
     }},
    {"DecryptProjectXMLEx mode 1", Ready::Language, false, &RobustInstall::encrypted, kNoCode, kNoCode,
     [](const Api &api, const RobustInstall &i, const std::string &target, T_ErrorReport &) {
         return api.DecryptProjectXMLEx(i.encrypted().c_str(), i.stylesheet().c_str(), kFixtureKey, 16, target.c_str(),
                                        1);
     }},
};

// GoogleTest finds this by overload when it prints a parameter; without it, a failure would show
// the struct as raw bytes.
void PrintTo(const Export &exported, std::ostream *out) { *out << exported.name; }

// Gives the permission bits without the file type, so a regular file of mode 0100600 yields 0600.
// It uses lstat and so does not follow a link. A missing file yields 0, which fails the
// comparisons with a real mode.
unsigned modeOf(const std::string &path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 ? static_cast<unsigned>(status.st_mode & 07777) : 0u;
}

// What the call answers, and what it must leave on disk.
enum class Outcome {
    WRITTEN,   // answered 1; the file (links followed) holds the new output
    STREAMED,  // answered 1; the device or pipe took it and is still one
    REFUSED,   // answered 0 with the refusal's code; the target unchanged
    FAILED     // answered 0 with the unwritable target's code; the target unchanged
};

// One kind of target. The test calls make, then outcome, then the export itself, and after last of
// all, so after sees the disk as the call left it.
struct Target {
    const char *name;
    bool rootOnly;
    // Makes the target in the installation and answers its path.
    std::function<std::string(const RobustInstall &, const Export &)> make;
    // A function and not a constant, because the answer can depend on the export, as for the
    // targets that are its own input, or on the user running the test, as for the read-only file.
    std::function<Outcome(const Export &)> outcome;
    // Checks what is on disk afterwards (beside the outcome's own checks).
    std::function<void(const RobustInstall &, const Export &, const std::string &)> after;
};

const Target kTargets[] = {
    {"a file of mode 0600", false,
     [](const RobustInstall &i, const Export &) {
         writeFile(i.file("out.txt"), kOld);
         // The mode is set explicitly because the one a new file gets depends on the umask.
         chmod(i.file("out.txt").c_str(), 0600);
         return i.file("out.txt");
     },
     [](const Export &) { return Outcome::WRITTEN; },
     [](const RobustInstall &i, const Export &, const std::string &) {
         EXPECT_EQ(modeOf(i.file("out.txt")), 0600u);
         // A search with rfind at position 0 is a test for a prefix: a leftover such as
         // ".out.txt.x1" gives 0 and fails, while "out.txt" gives npos and passes.
         for (const auto &entry : fs::directory_iterator(i.path()))
             EXPECT_NE(entry.path().filename().string().rfind(".out.txt.", 0), 0u) << "a temporary was left";
     }},
    {"a read-only file", false,
     [](const RobustInstall &i, const Export &) {
         writeFile(i.file("ro.txt"), kOld);
         // Made read-only after the text is in, since a user other than root could not write it
         // afterwards.
         chmod(i.file("ro.txt").c_str(), 0444);
         return i.file("ro.txt");
     },
     // Root writes read-only files, as the system lets it; anyone else may not.
     [](const Export &) { return geteuid() == 0 ? Outcome::WRITTEN : Outcome::FAILED; },
     [](const RobustInstall &i, const Export &, const std::string &) { EXPECT_EQ(modeOf(i.file("ro.txt")), 0444u); }},
    {"a link to a file", false,
     [](const RobustInstall &i, const Export &) {
         writeFile(i.file("real.txt"), kOld);
         // The link is relative, so it resolves from the folder it stands in.
         fs::create_symlink("real.txt", i.file("link.txt"));
         return i.file("link.txt");
     },
     [](const Export &) { return Outcome::WRITTEN; },
     [](const RobustInstall &i, const Export &, const std::string &) {
         EXPECT_TRUE(fs::is_symlink(i.file("link.txt"))) << "the link stays";
         EXPECT_NE(readFile(i.file("real.txt")), kOld) << "the file it names took the output";
     }},
    {"a link to nothing", false,
     [](const RobustInstall &i, const Export &) {
         // The file it names does not exist yet. The export has to create it through the link and
         // not put a file in the link's place.
         fs::create_symlink("made.txt", i.file("dangling.txt"));
         return i.file("dangling.txt");
     },
     [](const Export &) { return Outcome::WRITTEN; },
     [](const RobustInstall &i, const Export &, const std::string &) {
         EXPECT_TRUE(fs::is_symlink(i.file("dangling.txt")));
         EXPECT_TRUE(fs::is_regular_file(i.file("made.txt")));
     }},
    {"a device of the test's own", true,
     [](const RobustInstall &i, const Export &) {
         // The node is made inside the installation, so an export that deleted or replaced its
         // target would harm this one and not a device of the system.
         mknod(i.file("null").c_str(), S_IFCHR | 0666, makedev(1, 3));
         return i.file("null");
     },
     [](const Export &) { return Outcome::STREAMED; },
     [](const RobustInstall &i, const Export &, const std::string &) {
         EXPECT_EQ(fs::symlink_status(i.file("null")).type(), fs::file_type::character);
     }},
    {"a FIFO", false,
     [](const RobustInstall &i, const Export &) {
         // Opening a FIFO for writing blocks until somebody reads it, so the test runs a reader
         // thread alongside the call.
         mkfifo(i.file("fifo").c_str(), 0600);
         return i.file("fifo");
     },
     [](const Export &) { return Outcome::STREAMED; },
     [](const RobustInstall &i, const Export &, const std::string &) {
         EXPECT_EQ(fs::symlink_status(i.file("fifo")).type(), fs::file_type::fifo);
     }},
    {"a folder", false,
     [](const RobustInstall &i, const Export &) {
         fs::create_directory(i.file("folder"));
         // A file inside shows whether the call tried to clear the folder away.
         writeFile(i.file("folder/keep"), kOld);
         return i.file("folder");
     },
     [](const Export &) { return Outcome::FAILED; },
     [](const RobustInstall &i, const Export &, const std::string &) {
         EXPECT_EQ(readFile(i.file("folder/keep")), kOld);
     }},
    {"a name with %41", false, [](const RobustInstall &i, const Export &) { return i.file("pct%41.txt"); },
     [](const Export &) { return Outcome::WRITTEN; },
     [](const RobustInstall &i, const Export &, const std::string &) { EXPECT_FALSE(exists(i.file("pctA.txt"))); }},
    {"a name with %2e%2e", false,
     [](const RobustInstall &i, const Export &) {
         // The folders really are called "%2e%2e". Were the name decoded as a URI,
         // a/b/sub/../../X.html would come out as a/X.html, which is the file checked for below.
         fs::create_directories(i.file("a/b/sub/%2e%2e/%2e%2e"));
         return i.file("a/b/sub/%2e%2e/%2e%2e/X.html");
     },
     [](const Export &) { return Outcome::WRITTEN; },
     [](const RobustInstall &i, const Export &, const std::string &) { EXPECT_FALSE(exists(i.file("a/X.html"))); }},
    {"the input by another spelling", false,
     [](const RobustInstall &i, const Export &e) {
         // The folder must exist, or a path through "sub/.." would not resolve.
         fs::create_directory(i.file("sub"));
         const std::string input = (i.*e.input)();
         // Only the last part of the input's path is kept, so an input ending in "/doc.xml"
         // becomes "sub/../doc.xml". This needs the input to lie directly in the installation
         // folder.
         return i.file("sub/../") + input.substr(input.rfind('/') + 1);
     },
     [](const Export &e) { return e.rewritesItsInput ? Outcome::WRITTEN : Outcome::REFUSED; }, nullptr},
    {"the input by a hard link", false,
     [](const RobustInstall &i, const Export &e) {
         // The two names share one inode but no spelling, so comparing paths, even resolved ones,
         // would not show that this is the input.
         fs::create_hard_link((i.*e.input)(), i.file("hard.xml"));
         return i.file("hard.xml");
     },
     // A rewrite replaces the name it was given: the other name keeps the input.
     [](const Export &e) { return e.rewritesItsInput ? Outcome::WRITTEN : Outcome::REFUSED; }, nullptr},
    {"the library", false, [](const RobustInstall &i, const Export &) { return i.libraryPath(); },
     [](const Export &) { return Outcome::REFUSED; }, nullptr},
    {"the translation companion", false, [](const RobustInstall &i, const Export &) { return i.file("lexiconLib.so"); },
     [](const Export &) { return Outcome::REFUSED; }, nullptr},
    {"the code page companion", false,
     [](const RobustInstall &i, const Export &) { return i.file("CharsetBridge.so"); },
     [](const Export &) { return Outcome::REFUSED; }, nullptr},
    {"Orvane.ini", false, [](const RobustInstall &i, const Export &) { return i.file("Orvane.ini"); },
     [](const Export &) { return Outcome::REFUSED; }, nullptr},
    {"a template", false, [](const RobustInstall &i, const Export &) { return i.modelesDir() + "modele.xsl"; },
     [](const Export &) { return Outcome::REFUSED; }, nullptr},
    {"a new file in Modeles/", false, [](const RobustInstall &i, const Export &) { return i.modelesDir() + "new.xsl"; },
     [](const Export &) { return Outcome::REFUSED; },
     [](const RobustInstall &i, const Export &, const std::string &) {
         // The shared checks compare only targets that exist as regular files, so that nothing was
         // created has to be checked here.
         EXPECT_FALSE(exists(i.modelesDir() + "new.xsl"));
     }},
};

// Adds nothing to the base class; it exists to carry the export as the test's parameter.
class OutputTargets : public ::testing::TestWithParam<Export> {};

TEST_P(OutputTargets, EachKindOfTargetIsHandledAsACarefulEditorWould) {
    const Export &exported = GetParam();
    for (const Target &target : kTargets) {
        SCOPED_TRACE(target.name);
        if (target.rootOnly && geteuid() != 0) {
            std::printf("skipped \"%s\": mknod of a device needs root\n", target.name);
            continue;
        }
        // New for each target, so what one call left behind cannot affect the next.
        RobustInstall install;
        install.writeIni("[GENERAL]\n");
        const std::string path = target.make(install, exported);
        const Outcome outcome = target.outcome(exported);
        const std::string input = (install.*exported.input)();
        // Read after the target is made and before the call, for comparison when the call is
        // refused or fails.
        const std::string inputBefore = readFile(input);
        // What a refused or failed call must leave: the bytes the target reads.
        const std::string before = fs::is_regular_file(path) ? readFile(path) : std::string();
        // The library is loaded inside the child, so a crash or a hang there does not take the
        // other targets with it. Changes to captured variables stay in the child as well.
        runInChildMeasured(
            [&] {
                LoadedLibrary library(install.libraryPath());
                ASSERT_TRUE(library.loaded());
                prepare(library.api(), install, exported.ready);
                // A fatal failure inside prepare returns only from prepare, so it has to be looked
                // for here to stop the call from running on a library that is not ready.
                if (::testing::Test::HasFatalFailure()) return;
                // A pipe's reader, released by an open of ours when the call never opened it.
                std::string streamed;
                // Declared outside the condition, so that joinable() later tells whether a reader
                // was started.
                std::thread reader;
                if (fs::symlink_status(path).type() == fs::file_type::fifo) {
                    reader = std::thread([&] {
                        // Blocks until a writer opens the pipe, and therefore cannot run on the
                        // thread that makes the call.
                        int fd = open(path.c_str(), O_RDONLY);
                        char block[4096];
                        ssize_t got;
                        // Reads until read gives 0, when the last writer has closed the pipe, or a
                        // negative value on an error.
                        while (fd >= 0 && (got = read(fd, block, sizeof block)) > 0)
                            streamed.append(block, static_cast<std::size_t>(got));
                        if (fd >= 0) close(fd);
                    });
                }
                T_ErrorReport report = dirtyReport();
                const int answer = exported.call(library.api(), install, path, report);
                if (reader.joinable()) {
                    // If the call never opened the pipe, the reader still waits in its open; this
                    // lets it through, and the close then gives it the end of the file. If the
                    // reader has already finished, O_NONBLOCK makes the open fail at once where it
                    // would otherwise wait for ever.
                    int release = open(path.c_str(), O_WRONLY | O_NONBLOCK);
                    if (release >= 0) close(release);
                    // Joined before streamed is looked at, since the thread appends to it until it
                    // ends.
                    reader.join();
                }
                const bool bWritten = outcome == Outcome::WRITTEN || outcome == Outcome::STREAMED;
                EXPECT_EQ(answer, bWritten ? 1 : 0);
                // For ProjectionXML, for example, the library as target is REFUSED and expects
                // XML_ERR_PARAMETRE, while a folder is FAILED and expects
                // XML_ERR_CREATION_FICHIER_CIBLE.
                const int code = bWritten                      ? XML_RETOUR_OK
                                 : outcome == Outcome::REFUSED ? exported.refusedCode
                                                               : exported.unwritableCode;
                // The second condition is needed for successful calls: there code is XML_RETOUR_OK
                // even for an export that has no record to hold it.
                if (code != kNoCode && exported.refusedCode != kNoCode) {
                    EXPECT_TRUE(reportHolds(report, code));
                }
                // Only the pipe has a reader to ask; for the device, the answer and the node's
                // type are what is checked.
                if (outcome == Outcome::STREAMED && fs::symlink_status(path).type() == fs::file_type::fifo) {
                    EXPECT_NE(streamed, "") << "the pipe's reader got the output";
                }
                finish(library.api());
            },
            install.path(), kTimeLimit);
        if (outcome == Outcome::WRITTEN) {
            // Reading follows links, so for a link this is the content of the file it names.
            const std::string now = readFile(path);
            EXPECT_NE(now, "");
            EXPECT_NE(now, kOld);
        }
        if (outcome == Outcome::REFUSED || outcome == Outcome::FAILED) {
            // A folder, or a name that does not exist, has no content to compare and is passed
            // over here.
            if (fs::is_regular_file(path)) {
                EXPECT_EQ(readFile(path), before) << "the target is as it was";
            }
            EXPECT_EQ(readFile(input), inputBefore) << "the input is as it was";
        }
        // Some targets have no checks of their own, and calling an empty std::function would
        // throw.
        if (target.after) target.after(install, exported, path);
    }
}

INSTANTIATE_TEST_SUITE_P(Exports, OutputTargets, ::testing::ValuesIn(kExports),
                         [](const ::testing::TestParamInfo<Export> &info) {
                             std::string name;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "ProjectXML mode 0" becomes "ProjectXMLmode0". Names in
                             // kExports must still differ once the other characters are gone, as
                             // duplicates are rejected.
                             for (const char *c = info.param.name; *c != '\0'; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

}  // namespace
