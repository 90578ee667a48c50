// The library in real deployments: the work folder's run folders and what
// is planted in the work folder, a disk that fills up under every export
// that writes, a root-made installation used by another user, and a
// template's picture that would leave Modeles/.
#include "support/Deployment.h"
#include "support/ReliabilitySupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

using namespace orvane::test;
namespace fs = std::filesystem;

namespace {

// Checks what library calls leave on disk in awkward installations: planted links and pipes, a
// full disk, a root-made installation, and pictures outside the template folder. A test builds a
// RobustInstall, prepares the disk, then makes its library calls in a child process, mostly
// through inDeployedLibrary. What holds while the library is loaded, such as the run folder and
// its modes, is checked inside the child. What must remain or be gone is checked by the parent
// once the child has ended, so moving a check across that border changes what it proves.
constexpr unsigned kTimeLimit = 120;

// Makes one text modification of projet/montant. The value is copied with strcpy, so it must fit
// szValue with its terminator.
T_Modification montant(const char *value = "7") {
    T_Modification record;
    // Zeroes the whole record first, so that fields not set below reach the library as 0 and not
    // as stack leftovers.
    std::memset(&record, 0, sizeof record);
    std::strcpy(record.szPath, "projet/montant");
    std::strcpy(record.szValue, value);
    record.cKind = MODIFICATION_TEXT;
    return record;
}

// Gives the permission bits without the file type: a regular file of st_mode 0100600 gives 0600. A
// path that cannot be examined gives 0, which fails a comparison with 0600 or 0700 without a
// separate check.
unsigned modeOf(const std::string &path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 ? static_cast<unsigned>(status.st_mode & 07777) : 0u;
}

// Runs body with the library of the installation brought to `ready`, in a
// fresh child process with a time limit: a hang fails the test.
void inDeployedLibrary(const RobustInstall &install, Ready ready, const std::function<void(const Api &)> &body,
                       const std::function<void()> &before = nullptr) {
    // The optional `before` step is how tests set ORVANE_WORK_DIR for one run.
    inLibrary(install, ready, body, kTimeLimit, before);
}

// The whole road of a host that projects, translates and modifies.
void everyFamily(const Api &api, const RobustInstall &install) {
    // An ASSERT that fails here returns from this function only; the calling test body goes on
    // with its own checks.
    T_ErrorReport report = dirtyReport();
    ASSERT_EQ(api.InitialisationXML(0, &report), 1);
    // Starts at zero, so the 1 expected at index 1 can only come from the opening.
    short formats[22] = {};
    // Must come before ProjectionXML, which is given no source path and works on what this call
    // opened.
    ASSERT_EQ(api.OuvertureTraductionXML(install.doc().c_str(), formats, &report), 1) << report.m_iCode;
    EXPECT_EQ(formats[1], 1) << "the format of the template";
    ASSERT_EQ(api.ProjectionXML(install.file("out.xml").c_str(), 1, 0, &report), 1) << report.m_iCode;
    EXPECT_NE(readFile(install.file("out.xml")).find("Bonjour"), std::string::npos);
    ASSERT_EQ(api.ParseAndTranslate(install.doc().c_str(), install.file("copy.xml").c_str(), &report), 1);
    // In place, a private file stays private.
    writeFile(install.file("mod.xml"), kProjectSource);
    // Sets 0600 explicitly because a file replaced with default permissions would usually come
    // back as 0644, which the last check of this function would then see.
    ASSERT_EQ(chmod(install.file("mod.xml").c_str(), 0600), 0);
    T_Modification record = montant();
    // A null output path asks for the modification in place.
    ASSERT_EQ(api.FileModificationsEx(install.file("mod.xml").c_str(), nullptr, 1, &record, 0), 1);
    EXPECT_NE(readFile(install.file("mod.xml")).find("<montant>7</montant>"), std::string::npos);
    EXPECT_EQ(modeOf(install.file("mod.xml")), 0600u);
}

TEST(Deployment, TheCopiesOfARunArePrivateAndGoWithItsProcess) {
    RobustInstall install;
    inDeployedLibrary(install, Ready::Language, [&](const Api &api) {
        everyFamily(api, install);
        // The path comes back with a trailing slash, so file names are appended to it directly
        // below.
        const std::string run = runFolderIn(install.workDir());
        ASSERT_FALSE(run.empty());
        EXPECT_EQ(modeOf(run), 0700u);
        for (const char *copy : {"XML_TMP_TRADSOURCE.TRD.fr", "MODELE.XSL.fr"}) {
            SCOPED_TRACE(copy);
            EXPECT_EQ(modeOf(run + copy), 0600u) << "readable by its user only";
        }
        // Directory entries carry no trailing slash, so one is added before the comparison with
        // run. A second entry of whatever kind fails here.
        for (const auto &entry : fs::directory_iterator(install.workDir()))
            EXPECT_EQ(entry.path().string() + "/", run) << "nothing else in the work folder";
    });
    // Stands outside the body because the folder still exists while the child has the library
    // loaded.
    EXPECT_TRUE(fs::is_empty(install.workDir())) << "the run folder goes when the library is unloaded";
}

// Links, pipes and foreign files planted in the work folder, under the names
// older versions used and under a run folder's: nothing outside the work
// folder is written or removed, and nothing hangs.
TEST(Deployment, WhatIsPlantedInTheWorkFolderIsNeverFollowed) {
    RobustInstall install;
    TempDir outside;
    writeFile(outside.file("victim"), "victim");
    const std::string work = install.workDir();
    // An ordinary open of a pipe waits for a process at the other end. None ever comes, so a
    // library that opened this one would hang until the time limit.
    ASSERT_EQ(mkfifo((work + "XML_TMP_TRADSOURCE.TRD.fr").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((work + "OLD.XSL.fr").c_str(), 0600), 0);
    // This link points to a file that does not exist. Creating a file through it would make
    // "created" in the outside folder, which is checked after the run.
    fs::create_symlink(outside.file("created"), work + "XML_TMP_TRADSOURCE.TRD.de");
    // Here the target exists, so a write through the link would change the victim's text.
    fs::create_symlink(outside.file("victim"), work + "Tmp_Mod_File.xml");
    fs::create_symlink(outside.file("victim"), work + "MODELE.XSL.fr");
    // Run folders of processes that ended: one a link to a folder outside,
    // one that holds a link to a file outside.
    fs::create_directory_symlink(outside.path(), work + "orvane-99999998.AbCdEf");
    fs::create_directory(work + "orvane-99999999.AbCdEf");
    // Removing the stale folder has to remove this link itself and leave the file it points to.
    fs::create_symlink(outside.file("victim"), work + "orvane-99999999.AbCdEf/A.XSL.fr");
    writeFile(work + "foreign.trd.fr", "a file of another user");
    // Only root can give a file away. For an ordinary user the file stays their own, and its
    // removal is expected all the same.
    if (geteuid() == 0) giveToUnprivileged(work + "foreign.trd.fr");
    inDeployedLibrary(install, Ready::Language, [&](const Api &api) { everyFamily(api, install); });
    EXPECT_EQ(readFile(outside.file("victim")), "victim");
    EXPECT_FALSE(exists(outside.file("created")));
    EXPECT_TRUE(fs::is_directory(outside.path()));
    // symlink_status looks at the entry without opening it, so the check itself cannot block on
    // the pipe.
    EXPECT_EQ(fs::symlink_status(work + "XML_TMP_TRADSOURCE.TRD.fr").type(), fs::file_type::fifo)
        << "a pipe is no copy of the library's: never opened, never removed";
    EXPECT_FALSE(exists(work + "orvane-99999999.AbCdEf")) << "the run folder of a process that ended";
    EXPECT_TRUE(fs::is_symlink(work + "orvane-99999998.AbCdEf")) << "a link is no run folder";
    EXPECT_FALSE(exists(work + "foreign.trd.fr")) << "a translated source an older version left";
}

// The template's picture beside a target: a link or a pipe that bears its
// name there is not the host's target, and is neither followed nor waited for.
TEST(Deployment, WhatIsPlantedAsThePictureIsLeftAlone) {
    RobustInstall install;
    TempDir outside;
    writeFile(outside.file("victim"), "victim");
    writeFile(install.modelesDir() + "logo.png", "picture");
    std::string xsl = kProjectTemplate;
    // Puts the picture just before the first "<sortie". The template must contain that text:
    // otherwise find gives npos and insert throws.
    install.addModele("modele.xsl", xsl.insert(xsl.find("<sortie"), "<img src=\"logo.png\"/>"));
    // The link and the pipe bear the same picture name, so each needs a target folder of its own.
    fs::create_directory(install.file("linked"));
    fs::create_symlink(outside.file("victim"), install.file("linked/logo.png"));
    fs::create_directory(install.file("piped"));
    ASSERT_EQ(mkfifo(install.file("piped/logo.png").c_str(), 0600), 0);
    inDeployedLibrary(install, Ready::SourceOpen, [&](const Api &api) {
        T_ErrorReport report = dirtyReport();
        for (const char *folder : {"linked", "piped"}) {
            SCOPED_TRACE(folder);
            // The projection must still succeed with the OK code: a picture that cannot be placed
            // is no failure of the call.
            EXPECT_EQ(api.ProjectionXML(install.file(std::string(folder) + "/out.xml").c_str(), 1, 0, &report), 1);
            EXPECT_TRUE(reportHolds(report, XML_RETOUR_OK));
        }
    });
    EXPECT_EQ(readFile(outside.file("victim")), "victim");
    EXPECT_TRUE(fs::is_symlink(install.file("linked/logo.png")));
    EXPECT_EQ(fs::symlink_status(install.file("piped/logo.png")).type(), fs::file_type::fifo);
}

// A work folder that cannot be written: the opening fails with the code of
// an unwritable copy, and the trace names the folder and how to set another.
TEST(Deployment, AWorkFolderThatCannotBeWrittenIsNamed) {
    RobustInstall install;
    // This folder is never created. Permission bits would not do here, since root ignores them.
    const std::string none = install.file("none");
    // Starts from Ready::Catalogue so that the body makes the opening itself and can see its code
    // and trace.
    inDeployedLibrary(
        install, Ready::Catalogue,
        [&](const Api &api) {
            switchTraceOn(api);
            StderrCapture capture;
            short formats[22] = {};
            T_ErrorReport report = dirtyReport();
            EXPECT_EQ(api.OuvertureTraductionXML(install.doc().c_str(), formats, &report), 0);
            EXPECT_TRUE(reportHolds(report, XML_ERR_CREATION_FICHIER_CIBLE));
            // The leading line break requires the message to start a line of its own. The variable
            // is set without a final slash, yet the trace is expected to show one.
            EXPECT_NE(capture.text().find("\nXML: Work folder " + none +
                                          "/ cannot be written: set ORVANE_WORK_DIR, or WORK_DIR in [GENERAL] of "
                                          "Orvane.ini\n"),
                      std::string::npos)
                << capture.text();
        },
        [&] { setenv("ORVANE_WORK_DIR", none.c_str(), 1); });
}

// A disk that fills up, for every export that writes: the call fails with
// the code of an unwritable target, and the target is as it was (no file
// where there was none), with no temporary left.
TEST(Deployment, AFullDiskLeavesEveryTargetAsItWas) {
    RobustInstall install;
    // Declared after install, so it is destroyed first, while the installation folder that holds
    // its mount point still exists.
    SmallDisk disk(install.file("disk"), 64 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "no small disk to fill: " << disk.why();
    const std::string on = install.file("disk") + "/";
    // The files and the work folder are made before the first fill, while there is still room for
    // them.
    writeFile(on + "before.xml", "before");
    writeFile(on + "mod.xml", kProjectSource);
    fs::create_directory(on + "work");
    // The calls capture the paths and the installation by reference, so they may run only while
    // this test function is active.
    const struct {
        const char *name;
        Ready ready;
        std::function<void(const Api &)> call;
    } cases[] = {
        {"ParseAndTranslate", Ready::Language,
         [&](const Api &api) {
             // Tries a target that exists, which must keep its text, and one that does not, which
             // must not appear.
             T_ErrorReport report = dirtyReport();
             EXPECT_EQ(api.ParseAndTranslate(install.doc().c_str(), (on + "before.xml").c_str(), &report), 0);
             EXPECT_TRUE(reportHolds(report, XML_ERR_CREATION_FICHIER_CIBLE));
             EXPECT_EQ(api.ParseAndTranslate(install.doc().c_str(), (on + "new.xml").c_str(), &report), 0);
             EXPECT_TRUE(reportHolds(report, XML_ERR_CREATION_FICHIER_CIBLE));
         }},
        {"FileModificationsEx", Ready::Language,
         [&](const Api &api) {
             T_Modification record = montant();
             EXPECT_EQ(api.FileModificationsEx(install.doc().c_str(), (on + "before.xml").c_str(), 1, &record, 0), 0);
             // With a null output the input is the target too, so mod.xml must survive both
             // in-place calls.
             EXPECT_EQ(api.FileModificationsEx((on + "mod.xml").c_str(), nullptr, 1, &record, 0), 0);
             EXPECT_EQ(api.FileModifications((on + "mod.xml").c_str(), nullptr, 1, &record), 0);
         }},
        {"ProjectionXML", Ready::SourceOpen,
         [&](const Api &api) {
             T_ErrorReport report = dirtyReport();
             EXPECT_EQ(api.ProjectionXML((on + "before.xml").c_str(), 1, 0, &report), 0);
             EXPECT_TRUE(reportHolds(report, XML_ERR_CREATION_FICHIER_CIBLE));
             // The second call changes both the target and the third argument, so 0 is tried on an
             // existing file and 1 on a new one.
             EXPECT_EQ(api.ProjectionXML((on + "new.xml").c_str(), 1, 1, &report), 0);
             EXPECT_TRUE(reportHolds(report, XML_ERR_CREATION_FICHIER_CIBLE));
         }},
        {"the one-call projections", Ready::Language,
         [&](const Api &api) {
             // Two modes, two targets and three exports give 12 calls. The two exports without a
             // mode, after the loop, bring the case to 14.
             for (int mode : {0, 1}) {
                 SCOPED_TRACE(mode);
                 for (const std::string &target : {on + "before.xml", on + "new.xml"}) {
                     EXPECT_EQ(api.ProjectXML(install.doc().c_str(), install.stylesheet().c_str(), target.c_str(), mode,
                                              nullptr, 1),
                               0);
                     EXPECT_EQ(api.DecryptProjectXMLEx(install.encrypted().c_str(), install.stylesheet().c_str(),
                                                       kFixtureKey, 16, target.c_str(), mode),
                               0);
                     EXPECT_EQ(api.DecryptTranslateProjectXMLEx(install.encrypted().c_str(),
                                                                install.stylesheet().c_str(), kFixtureKey, 16,
                                                                target.c_str(), mode),
                               0);
                 }
             }
             EXPECT_EQ(api.DecryptProjectXML(install.encrypted().c_str(), install.stylesheet().c_str(), kFixtureKey, 16,
                                             (on + "before.xml").c_str()),
                       0);
             EXPECT_EQ(api.DecryptTranslateProjectXML(install.encrypted().c_str(), install.stylesheet().c_str(),
                                                      kFixtureKey, 16, (on + "new.xml").c_str()),
                       0);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Filled again for each case, because the end of the loop removes the filler.
        disk.fill();
        inDeployedLibrary(install, c.ready, c.call);
        EXPECT_EQ(readFile(on + "before.xml"), "before");
        EXPECT_EQ(readFile(on + "mod.xml"), kProjectSource);
        EXPECT_FALSE(exists(on + "new.xml"));
        // The filler has to go before the entries are counted, or it would pass for a temporary
        // left behind.
        fs::remove(on + "filler");
        std::size_t entries = 0;
        // Adds 1 for each entry other than the work folder. before.xml and mod.xml give the
        // expected 2; a leftover temporary would give 3.
        for (const auto &entry : fs::directory_iterator(on)) entries += entry.path().filename() != "work";
        EXPECT_EQ(entries, 2u) << "no temporary left";
    }
    // The work folder on the full disk: the copies cannot be written, which
    // is no translation that spoiled them.
    disk.fill();
    inDeployedLibrary(
        install, Ready::Catalogue,
        [&](const Api &api) {
            short formats[22] = {};
            T_ErrorReport report = dirtyReport();
            EXPECT_EQ(api.OuvertureTraductionXML(install.doc().c_str(), formats, &report), 0);
            EXPECT_TRUE(reportHolds(report, XML_ERR_CREATION_FICHIER_CIBLE));
        },
        [&] { setenv("ORVANE_WORK_DIR", (on + "work").c_str(), 1); });
}

// An installation that root made (its Work/ root's, 0755) and another user:
// without a work folder of the user's own the opening fails and says which
// folder; with ORVANE_WORK_DIR every family works, the copies are that
// user's alone and go with the process.
TEST(Deployment, ARootMadeInstallationServesAnotherUser) {
    if (geteuid() != 0) GTEST_SKIP() << "making an installation as root and using it as another user needs root";
    RobustInstall install;
    // Sets 0755: the other user can enter and read the installation folder but cannot create
    // anything in it.
    fs::permissions(install.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    TempDir userFolder;
    fs::permissions(userFolder.path(), fs::perms::owner_all | fs::perms::others_exec);
    fs::create_directory(userFolder.file("work"));
    giveToUnprivileged(userFolder.path());
    const std::string userWork = userFolder.file("work");
    for (const bool withOwnFolder : {false, true}) {
        SCOPED_TRACE(withOwnFolder ? "ORVANE_WORK_DIR of the user's own" : "the installation's Work/");
        // Each pass gets its own child because the change of user and the environment variable
        // must not reach the next pass or the parent, which has to stay root.
        runInChildMeasured(
            [&] {
                if (withOwnFolder) setenv("ORVANE_WORK_DIR", userWork.c_str(), 1);
                // Changes user before the library is loaded, so whatever the library creates
                // belongs to that user from the start.
                ASSERT_TRUE(becomeUnprivileged());
                // Orvane.ini is written below by a relative name, so the current folder must be
                // one where this user may write.
                ASSERT_EQ(chdir(userFolder.path().c_str()), 0);
                LoadedLibrary library(install.libraryPath());
                ASSERT_TRUE(library.loaded());
                const Api &api = library.api();
                prepare(api, install, Ready::Catalogue);
                // A failed ASSERT inside prepare leaves only prepare, so the failure has to be
                // looked for here before going on.
                if (::testing::Test::HasFatalFailure()) return;
                // Written before InitialisationXML is called, so that the setting is in place for
                // the trace checked below.
                writeFile("Orvane.ini", "[GENERAL]\nDEBUG=1\n");
                T_ErrorReport report = dirtyReport();
                ASSERT_EQ(api.InitialisationXML(0, &report), 1);
                StderrCapture capture;
                short formats[22] = {};
                const int opened = api.OuvertureTraductionXML(install.doc().c_str(), formats, &report);
                if (!withOwnFolder) {
                    EXPECT_EQ(opened, 0);
                    EXPECT_TRUE(reportHolds(report, XML_ERR_CREATION_FICHIER_CIBLE));
                    EXPECT_NE(capture.text().find("\nXML: Work folder " + install.workDir() + " cannot be written"),
                              std::string::npos)
                        << capture.text();
                    // Leaves only this child's function; the loop goes on to the pass with the
                    // user's own folder.
                    return;
                }
                ASSERT_EQ(opened, 1) << report.m_iCode;
                ASSERT_EQ(api.ProjectionXML(userFolder.file("out.xml").c_str(), 1, 0, &report), 1);
                const std::string run = runFolderIn(userWork);
                ASSERT_FALSE(run.empty());
                // The owner is needed as well as the mode, and modeOf gives only the mode.
                struct stat status {};
                ASSERT_EQ(stat((run + "XML_TMP_TRADSOURCE.TRD.fr").c_str(), &status), 0);
                EXPECT_EQ(status.st_uid, kUnprivilegedUser);
                EXPECT_EQ(status.st_mode & 07777, 0600u);
                EXPECT_EQ(modeOf(run), 0700u);
                EXPECT_EQ(api.ParseAndTranslate(install.doc().c_str(), userFolder.file("copy.xml").c_str(), &report),
                          1);
                finish(api);
            },
            userFolder.path(), kTimeLimit);
    }
    EXPECT_TRUE(fs::is_empty(userWork)) << "the user's copies go with the process";
    // The first pass failed to open and the second worked in another folder, so neither may leave
    // a file here.
    EXPECT_TRUE(fs::is_empty(install.workDir())) << "nothing of the user's in the installation";
}

// A picture reference that leaves Modeles/ is not copied (with a trace);
// the projection goes on. A plain one is copied beside the target.
TEST(Deployment, APictureIsAFileOfModeles) {
    RobustInstall install;
    TempDir outside;
    writeFile(outside.file("secret.png"), "not a picture of the installation");
    writeFile(install.modelesDir() + "logo.png", "picture");
    // The lambda takes the template by value and returns a std::string, so what leaves it is a
    // copy and not a reference to its parameter. The "%s" in the picture reference is filled in
    // for each case.
    const std::string withImage = [](std::string xsl, const std::string &src) {
        return xsl.insert(xsl.find("<sortie"), "<img src=\"" + src + "\"/>");
    }(kProjectTemplate, "%s");
    // The step out is built from the last part of the outside path: /tmp/abc gives
    // "../../abc/secret.png". When both temporary folders share a parent, this leads to a real
    // file, so a refusal is not merely a missing picture.
    const struct {
        const char *name;
        std::string reference;
        bool copied;
    } cases[] = {
        {"a plain name", "logo.png", true},
        {"a step out of Modeles/", "../../" + outside.path().substr(outside.path().rfind('/') + 1) + "/secret.png",
         false},
        {"an absolute path", outside.file("secret.png"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string xsl = withImage;
        // Replaces the first "%s" only, so the template must hold none before the picture
        // reference.
        xsl.replace(xsl.find("%s"), 2, c.reference);
        install.addModele("modele.xsl", xsl);
        // Starts each case with an empty target folder, or the picture copied by the first case
        // would be counted in the next. remove_all accepts that the folder is not there yet.
        fs::remove_all(install.file("target"));
        fs::create_directory(install.file("target"));
        inDeployedLibrary(install, Ready::SourceOpen, [&](const Api &api) {
            switchTraceOn(api);
            short formats[22] = {};
            T_ErrorReport report = dirtyReport();
            // Opened before the capture starts, so the captured text belongs to the projection
            // alone.
            ASSERT_EQ(api.OuvertureTraductionXML(install.doc().c_str(), formats, &report), 1);
            StderrCapture capture;
            EXPECT_EQ(api.ProjectionXML(install.file("target/out.xml").c_str(), 1, 0, &report), 1);
            // Compares two truth values: the message must be there when the picture is refused and
            // absent when it is copied.
            EXPECT_EQ(capture.text().find("non copiee : hors du dossier Modeles") != std::string::npos, !c.copied)
                << capture.text();
        });
        EXPECT_EQ(exists(install.file("target/logo.png")), c.copied);
        // A refused picture is named secret.png, so the look for logo.png would miss a wrong copy.
        // The count catches it: out.xml alone gives 1, and any further file or folder, at whatever
        // depth, raises it.
        std::size_t entries = 0;
        for (const auto &entry : fs::recursive_directory_iterator(install.file("target"))) {
            (void)entry;
            ++entries;
        }
        EXPECT_EQ(entries, c.copied ? 2u : 1u) << "nothing beside the target but the picture";
        EXPECT_EQ(readFile(outside.file("secret.png")), "not a picture of the installation");
    }
}

}  // namespace
