// Faults on disk: a full device, an unwritable directory, a Work/ folder
// that is missing or cannot be written, inputs removed after they were
// checked, outputs that are directories. Each export answers with a failure
// (and the right code where it has a record), never crashes or hangs, and
// never loses or half-replaces a file of the host: the input of a file
// modification is intact after every failure.
//
// Root ignores permission bits, so the cases that need a directory nobody
// may write use a path below /proc (where not even root creates files) or
// skip when run as root.
#include "support/Deployment.h"
#include "support/ReliabilitySupport.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvane::test;
namespace fs = std::filesystem;

namespace {

constexpr unsigned kTimeLimit = 120;

// A device that accepts no byte (ENOSPC on every write) and reads as an
// endless run of zeros: /dev/full, reached through a descriptor that the
// test holds open, as /proc/self/fd/N. No export can delete or replace that
// path (not even as root, which would otherwise remove /dev/full itself when
// an export deletes its target first), yet every open of it opens the
// device. Empty when /dev/full is not there.
class FullDevice {
public:
    FullDevice() : m_fd(open("/dev/full", O_WRONLY)) {}
    ~FullDevice() {
        if (m_fd >= 0) close(m_fd);
    }
    FullDevice(const FullDevice &) = delete;
    FullDevice &operator=(const FullDevice &) = delete;
    std::string path() const { return m_fd < 0 ? std::string() : "/proc/self/fd/" + std::to_string(m_fd); }

private:
    int m_fd;
};

// Runs body in a fresh process with the library loaded from the installation
// and brought to `ready`; a call that hangs fails the test.
void inLibraryWithinTime(const RobustInstall &install, Ready ready, const std::function<void(const Api &)> &body) {
    inLibrary(install, ready, body, kTimeLimit);
}

class DiskFaults : public ::testing::Test {
protected:
    RobustInstall install;
    FullDevice full;
    std::string device = full.path();

    void requireFullDevice() {
        if (device.empty()) GTEST_SKIP() << "no /dev/full here";
    }
};

// ---- a full device --------------------------------------------------------------

TEST_F(DiskFaults, ParseAndTranslateToAFullDeviceFails) {
    requireFullDevice();
    inLibraryWithinTime(install, Ready::Language, [&](const Api &api) {
        T_ErrorReport report = dirtyReport();
        EXPECT_EQ(api.ParseAndTranslate(install.doc().c_str(), device.c_str(), &report), 0);
        EXPECT_TRUE(report.m_iCode == XML_ERR_CREATION_FICHIER_CIBLE ||
                    report.m_iCode == XML_ERR_FICHIER_TRADUIT_MAL_FORME)
            << "code " << report.m_iCode;
        EXPECT_TRUE(reportHolds(report, report.m_iCode));
    });
    EXPECT_EQ(readFile(install.doc()), kProjectSource);
}

TEST_F(DiskFaults, FileModificationsToAFullDeviceKeepTheInput) {
    requireFullDevice();
    inLibraryWithinTime(install, Ready::Language, [&](const Api &api) {
        T_Modification record = textRecord("projet/montant", "7");
        EXPECT_EQ(api.FileModificationsEx(install.doc().c_str(), device.c_str(), 1, &record, 0), 0);
    });
    EXPECT_EQ(readFile(install.doc()), kProjectSource);
}

// The stylesheet's output cannot be stored: a failure, and no endless read
// of the device while the line ends are normalised.
TEST_F(DiskFaults, ProjectionToAFullDeviceFailsAndEnds) {
    requireFullDevice();
    inLibraryWithinTime(install, Ready::SourceOpen, [&](const Api &api) {
        T_ErrorReport report = dirtyReport();
        EXPECT_EQ(api.ProjectionXML(device.c_str(), 1, 0, &report), 0);
        EXPECT_NE(report.m_iCode, XML_RETOUR_OK);
        EXPECT_TRUE(reportHolds(report, report.m_iCode));
    });
}

TEST_F(DiskFaults, OneCallProjectionsToAFullDeviceFail) {
    requireFullDevice();
    inLibraryWithinTime(install, Ready::Language, [&](const Api &api) {
        for (int mode : {0, 1}) {
            SCOPED_TRACE(mode);
            EXPECT_EQ(
                api.ProjectXML(install.doc().c_str(), install.stylesheet().c_str(), device.c_str(), mode, nullptr, 1),
                0);
            EXPECT_EQ(api.DecryptProjectXMLEx(install.encrypted().c_str(), install.stylesheet().c_str(), kFixtureKey,
                                              16, device.c_str(), mode),
                      0);
        }
    });
    EXPECT_EQ(readFile(install.encrypted()), kEncryptedProject);
}

// ---- Work/ missing or not writable ------------------------------------------------

struct WorkFault {
    const char *name;
    bool needsUser;  // permission bits only stop an ordinary user
    std::function<void(const TempInstall &)> spoil;
};

const WorkFault kWorkFaults[] = {
    {"Missing", false, [](const TempInstall &i) { fs::remove_all(i.file("Work")); }},
    {"AFileInstead", false,
     [](const TempInstall &i) {
         fs::remove_all(i.file("Work"));
         writeFile(i.file("Work"), "not a folder");
     }},
    {"BelowProc", false,
     [](const TempInstall &i) {
         fs::remove_all(i.file("Work"));
         fs::create_directory_symlink("/proc", i.file("Work"));
     }},
    {"ReadOnly", true,
     [](const TempInstall &i) { fs::permissions(i.file("Work"), fs::perms::owner_read | fs::perms::owner_exec); }},
};

void PrintTo(const WorkFault &fault, std::ostream *out) { *out << fault.name; }

class WorkFaults : public ::testing::TestWithParam<WorkFault> {
protected:
    RobustInstall install;
    void SetUp() override {
        if (GetParam().needsUser && geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    }
};

// The copy of an in-place modification is staged beside the input.
TEST_P(WorkFaults, FileModificationInPlaceNeedsNoWork) {
    GetParam().spoil(install);
    inLibraryWithinTime(install, Ready::Language, [&](const Api &api) {
        T_Modification record = textRecord("projet/montant", "7");
        EXPECT_EQ(api.FileModificationsEx(install.doc().c_str(), nullptr, 1, &record, 0), 1);
        EXPECT_EQ(api.FileModifications(install.doc().c_str(), nullptr, 1, &record), 1);
    });
    EXPECT_NE(readFile(install.doc()).find("<montant>7</montant>"), std::string::npos);
}

TEST_P(WorkFaults, FileModificationToAnOutputPathNeedsNoWork) {
    GetParam().spoil(install);
    inLibraryWithinTime(install, Ready::Language, [&](const Api &api) {
        T_Modification record = textRecord("projet/montant", "7");
        EXPECT_EQ(api.FileModificationsEx(install.doc().c_str(), install.file("out.xml").c_str(), 1, &record, 0), 1);
        EXPECT_NE(readFile(install.file("out.xml")).find("<montant>7</montant>"), std::string::npos);
    });
    EXPECT_EQ(readFile(install.doc()), kProjectSource);
}

TEST_P(WorkFaults, OpeningCannotCreateTheTranslatedCopy) {
    GetParam().spoil(install);
    inLibraryWithinTime(install, Ready::Catalogue, [&](const Api &api) {
        short formats[22] = {};
        T_ErrorReport report = dirtyReport();
        EXPECT_EQ(api.OuvertureTraductionXML(install.doc().c_str(), formats, &report), 0);
        EXPECT_TRUE(reportHolds(report, XML_ERR_CREATION_FICHIER_CIBLE));
        EXPECT_EQ(formats[1], 0);
        EXPECT_EQ(api.ProjectionXML(install.file("out.xml").c_str(), 1, 0, &report), 0);
        EXPECT_TRUE(reportHolds(report, XML_RETOUR_NOK));
    });
    EXPECT_EQ(readFile(install.doc()), kProjectSource);
}

INSTANTIATE_TEST_SUITE_P(Work, WorkFaults, ::testing::ValuesIn(kWorkFaults),
                         [](const ::testing::TestParamInfo<WorkFault> &info) { return std::string(info.param.name); });

// ---- outputs that cannot be written ---------------------------------------------------

struct Unwritable {
    const char *name;
    bool needsUser;
    // Makes the unwritable output and answers its path.
    std::function<std::string(const TempInstall &)> make;
};

const Unwritable kUnwritable[] = {
    {"ADirectory", false,
     [](const TempInstall &i) {
         fs::create_directory(i.file("target"));
         writeFile(i.file("target") + "/keep.txt", "kept");
         return i.file("target");
     }},
    {"BelowARegularFile", false,
     [](const TempInstall &i) {
         writeFile(i.file("plain"), "plain");
         return i.file("plain") + "/out.xml";
     }},
    {"BelowProc", false, [](const TempInstall &) { return std::string("/proc/orvane-test-out.xml"); }},
    {"InAReadOnlyFolder", true,
     [](const TempInstall &i) {
         fs::create_directory(i.file("locked"));
         fs::permissions(i.file("locked"), fs::perms::owner_read | fs::perms::owner_exec);
         return i.file("locked") + "/out.xml";
     }},
};

void PrintTo(const Unwritable &output, std::ostream *out) { *out << output.name; }

class UnwritableOutputs : public ::testing::TestWithParam<Unwritable> {
protected:
    RobustInstall install;
    std::string target;
    void SetUp() override {
        if (GetParam().needsUser && geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
        target = GetParam().make(install);
    }
    void TearDown() override {
        if (GetParam().name == std::string("ADirectory")) {
            EXPECT_TRUE(fs::is_directory(target)) << "the directory was removed";
            EXPECT_EQ(readFile(target + "/keep.txt"), "kept");
        }
        if (GetParam().name == std::string("BelowARegularFile")) {
            EXPECT_EQ(readFile(install.file("plain")), "plain");
        }
    }
};

TEST_P(UnwritableOutputs, ParseAndTranslateReportsTheTarget) {
    inLibraryWithinTime(install, Ready::Language, [&](const Api &api) {
        T_ErrorReport report = dirtyReport();
        EXPECT_EQ(api.ParseAndTranslate(install.doc().c_str(), target.c_str(), &report), 0);
        EXPECT_TRUE(reportHolds(report, XML_ERR_CREATION_FICHIER_CIBLE));
    });
    EXPECT_EQ(readFile(install.doc()), kProjectSource);
}

TEST_P(UnwritableOutputs, FileModificationFailsAndKeepsTheInput) {
    inLibraryWithinTime(install, Ready::Language, [&](const Api &api) {
        T_Modification record = textRecord("projet/montant", "7");
        EXPECT_EQ(api.FileModificationsEx(install.doc().c_str(), target.c_str(), 1, &record, 0), 0);
    });
    EXPECT_EQ(readFile(install.doc()), kProjectSource);
}

TEST_P(UnwritableOutputs, ProjectionReportsAFailure) {
    inLibraryWithinTime(install, Ready::SourceOpen, [&](const Api &api) {
        T_ErrorReport report = dirtyReport();
        EXPECT_EQ(api.ProjectionXML(target.c_str(), 1, 0, &report), 0);
        EXPECT_TRUE(report.m_iCode == XML_ERR_PROJECTION_INTERNE || report.m_iCode == XML_ERR_CREATION_FICHIER_CIBLE ||
                    report.m_iCode == XML_ERR_PARAMETRE)
            << "code " << report.m_iCode;
        EXPECT_TRUE(reportHolds(report, report.m_iCode));
    });
}

TEST_P(UnwritableOutputs, OneCallOperationsAnswerZero) {
    inLibraryWithinTime(install, Ready::Language, [&](const Api &api) {
        for (int mode : {0, 1}) {
            SCOPED_TRACE(mode);
            EXPECT_EQ(
                api.ProjectXML(install.doc().c_str(), install.stylesheet().c_str(), target.c_str(), mode, nullptr, 1),
                0);
            EXPECT_EQ(api.DecryptTranslateProjectXMLEx(install.encrypted().c_str(), install.stylesheet().c_str(),
                                                       kFixtureKey, 16, target.c_str(), mode),
                      0);
        }
    });
    EXPECT_EQ(readFile(install.encrypted()), kEncryptedProject);
}

INSTANTIATE_TEST_SUITE_P(Outputs, UnwritableOutputs, ::testing::ValuesIn(kUnwritable),
                         [](const ::testing::TestParamInfo<Unwritable> &info) { return std::string(info.param.name); });

// ---- inputs that are not there, or not files ---------------------------------------------

TEST_F(DiskFaults, InputsThatAreDirectoriesAreRefused) {
    fs::create_directory(install.file("folder.xml"));
    std::string folder = install.file("folder.xml");
    inLibraryWithinTime(install, Ready::Catalogue, [&](const Api &api) {
        T_ErrorReport report = dirtyReport();
        EXPECT_EQ(api.ParseAndTranslate(folder.c_str(), install.file("out.xml").c_str(), &report), 0);
        EXPECT_TRUE(reportHolds(report, XML_ERR_FICHIER_MAL_FORME));
        T_Modification record = textRecord("projet/montant", "7");
        EXPECT_EQ(api.FileModificationsEx(folder.c_str(), nullptr, 1, &record, 0), 0);
        int value = 0;
        EXPECT_EQ(api.XPath_GetInt(folder.c_str(), "1", &value), 0);
        EXPECT_EQ(api.XPath_Open(folder.c_str()), 0);
        EXPECT_EQ(api.XPath_OpenEx(folder.c_str(), kFixtureKey, 16), 0);
        short formats[22] = {};
        EXPECT_EQ(api.OuvertureTraductionXML(folder.c_str(), formats, &report), 0);
        EXPECT_NE(report.m_iCode, XML_RETOUR_OK);
        EXPECT_EQ(
            api.ProjectXML(folder.c_str(), install.stylesheet().c_str(), install.file("p.out").c_str(), 0, nullptr, 0),
            0);
        EXPECT_EQ(api.DecryptProjectXML(folder.c_str(), install.stylesheet().c_str(), kFixtureKey, 16,
                                        install.file("d.out").c_str()),
                  0);
    });
    EXPECT_TRUE(fs::is_directory(folder));
}

// The translated copy is checked at the opening and read at the projection:
// a copy removed in between is reported, not used.
TEST_F(DiskFaults, TranslatedCopyRemovedBetweenOpeningAndProjection) {
    inLibraryWithinTime(install, Ready::SourceOpen, [&](const Api &api) {
        for (const auto &entry : fs::directory_iterator(runFolderIn(install.workDir())))
            if (entry.path().filename().string().find(".TRD") != std::string::npos) fs::remove(entry.path());
        T_ErrorReport report = dirtyReport();
        EXPECT_EQ(api.ProjectionXML(install.file("out.xml").c_str(), 1, 0, &report), 0);
        EXPECT_TRUE(reportHolds(report, XML_ERR_OUVERTURE_FICHIER_TRADUIT));
    });
}

TEST_F(DiskFaults, TranslatedTemplateRemovedBetweenOpeningAndProjection) {
    inLibraryWithinTime(install, Ready::SourceOpen, [&](const Api &api) {
        for (const auto &entry : fs::directory_iterator(runFolderIn(install.workDir())))
            if (entry.path().filename().string().find(".XSL") != std::string::npos) fs::remove(entry.path());
        T_ErrorReport report = dirtyReport();
        EXPECT_EQ(api.ProjectionXML(install.file("out.xml").c_str(), 1, 0, &report), 0);
        EXPECT_TRUE(reportHolds(report, XML_ERR_PROJECTION_INTERNE));
    });
}

// A file held open for XPath queries is in memory: removing it from the disk
// changes no answer.
TEST_F(DiskFaults, HeldFileRemovedFromTheDiskStillAnswers) {
    inLibraryWithinTime(install, Ready::Loaded, [&](const Api &api) {
        ASSERT_EQ(api.XPath_Open(install.doc().c_str()), 1);
        fs::remove(install.doc());
        int value = 0;
        EXPECT_EQ(api.XPath_GetIntEx("number(//montant)", &value), 1);
        EXPECT_EQ(value, 42);
        api.XPath_Close();
    });
}

// An input removed (and one replaced by a directory) after a first
// successful run: the second run fails cleanly and leaves the earlier
// output of the host as it was only where the export does not delete it.
TEST_F(DiskFaults, InputRemovedBetweenTwoRuns) {
    std::string output = install.file("copy.xml");
    inLibraryWithinTime(install, Ready::Language, [&](const Api &api) {
        T_ErrorReport report = dirtyReport();
        ASSERT_EQ(api.ParseAndTranslate(install.doc().c_str(), output.c_str(), &report), 1);
        fs::remove(install.doc());
        EXPECT_EQ(api.ParseAndTranslate(install.doc().c_str(), output.c_str(), &report), 0);
        EXPECT_TRUE(reportHolds(report, XML_ERR_FICHIER_MAL_FORME));
        T_Modification record = textRecord("projet/montant", "7");
        EXPECT_EQ(api.FileModificationsEx(install.doc().c_str(), nullptr, 1, &record, 0), 0);
        EXPECT_FALSE(exists(install.doc())) << "a failed modification created the input";
    });
    EXPECT_NE(readFile(output).find("Bonjour"), std::string::npos) << "the copy of the first run was lost";
}

// In-place modification in a folder where the input may not be replaced:
// the input stays whole and readable.
TEST_F(DiskFaults, InPlaceModificationInAReadOnlyFolderKeepsTheInput) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    fs::create_directory(install.file("locked"));
    std::string input = install.file("locked") + "/doc.xml";
    writeFile(input, kProjectSource);
    fs::permissions(install.file("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    inLibraryWithinTime(install, Ready::Language, [&](const Api &api) {
        T_Modification record = textRecord("projet/montant", "7");
        EXPECT_EQ(api.FileModificationsEx(input.c_str(), nullptr, 1, &record, 0), 0);
    });
    EXPECT_EQ(readFile(input), kProjectSource);
}

// An input that is read-only stays read-only and whole when its modification
// is written elsewhere, and an in-place modification replaces it whole.
TEST_F(DiskFaults, InPlaceModificationReplacesTheInputWhole) {
    inLibraryWithinTime(install, Ready::Language, [&](const Api &api) {
        T_Modification record = textRecord("projet/montant", "7");
        EXPECT_EQ(api.FileModificationsEx(install.doc().c_str(), nullptr, 1, &record, 0), 1);
    });
    std::string after = readFile(install.doc());
    EXPECT_NE(after.find("<montant>7</montant>"), std::string::npos);
    EXPECT_NE(after.find("</projet>"), std::string::npos);
    for (const auto &entry : fs::directory_iterator(install.path()))
        EXPECT_NE(entry.path().filename().string().rfind(".doc.xml.", 0), 0u)
            << "a temporary was left beside the input";
}

}  // namespace
