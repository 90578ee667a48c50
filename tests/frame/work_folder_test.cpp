// The owner of the work folder: each process's run folder (private, locked
// while the process lives, gone when the library is unloaded), the cleaning
// that spares every process that lives, the references of work copies read
// from the work folder, and the outputs that are refused. Each case runs in
// a child process: the run folders are process-wide.
#include "frame/Paths.h"
#include "frame/Trace.h"
#include "frame/WorkFolder.h"
#include "platform/Output.h"
#include "platform/Platform.h"
#include "support/Deployment.h"
#include "support/TestSupport.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

using namespace orvane::test;
namespace fs = std::filesystem;

namespace {

// Each case lays out a throwaway installation on disk, then calls the library from a child that
// takes this installation for its own. Files written before the fork are what the child finds, and
// whatever it leaves on disk is what the parent can check afterwards. Where a second live process
// is needed, OtherRun forks one that makes a run folder and holds it until told to end. The
// environment, the debug level and the run folder belong to the child, so no case passes them on
// to the next.
class WorkFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(m_install.file("Work"));
        fs::create_directory(m_install.file("Modeles"));
    }
    // The body in a fresh process whose library lies in the installation.
    void inChild(const std::function<void()> &body) {
        runInChild([&] {
            // A value inherited from the caller's environment would take the place of the
            // installation's Work folder.
            unsetenv("ORVANE_WORK_DIR");
            setModuleDirectory(m_install.file("libOrvane_lib.so"));
            body();
        });
    }
    // Ends with a slash because file names are appended to it directly and the paths the library
    // answers are compared with it.
    std::string work() const { return m_install.file("Work") + "/"; }
    TempDir m_install;
};

unsigned modeOf(const std::string &path) {
    // lstat reports on a link itself, not on its target. The mask keeps the setuid, setgid and
    // sticky bits, so 02700 would not pass for 0700, and a missing path gives 0.
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 ? static_cast<unsigned>(status.st_mode & 07777) : 0u;
}

// A process that keeps its run folder until the pipe it reads is closed.
class OtherRun {
public:
    // Returns once the child has answered on the second pipe, so made() is settled and the folder
    // already exists. If a pipe or the fork fails, made() stays false.
    explicit OtherRun(const std::string &i_sModule) {
        int fds[2];
        if (pipe(fds) != 0) return;
        int ready[2];
        if (pipe(ready) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            // The child must drop its own copy of the write end, or its read below would never see
            // the end of the pipe.
            close(fds[1]);
            close(ready[0]);
            setModuleDirectory(i_sModule);
            const bool bMade = !getRunDirectory().empty();
            char answer = bMade ? '1' : '0';
            if (write(ready[1], &answer, 1) != 1) _exit(2);
            char ignored;
            // Nobody writes to this pipe: read blocks, then returns 0 when the last write end is
            // closed.
            while (read(fds[0], &ignored, 1) > 0) {}
            // _exit runs no exit handlers or static destructors, so the folder stays behind for a
            // later cleaning to find.
            _exit(0);
        }
        close(fds[0]);
        // With this end closed here, a child that dies without answering makes the read below
        // return 0 instead of blocking.
        close(ready[1]);
        m_release = fds[1];
        char answer = '0';
        m_bMade = read(ready[0], &answer, 1) == 1 && answer == '1';
        close(ready[0]);
    }
    ~OtherRun() { end(); }
    // Closing comes before waiting: the child ends only when the pipe closes, so the other order
    // would wait forever. The write end is also inherited by processes forked meanwhile, which
    // must have ended first. The resets let the destructor call this again harmlessly.
    void end() {
        if (m_release >= 0) close(m_release);
        m_release = -1;
        if (m_pid > 0) waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    bool made() const { return m_bMade; }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_release = -1;
    bool m_bMade = false;
};

TEST_F(WorkFolderTest, ARunFolderIsMadeOnFirstUsePrivateAndGoesWithTheLibrary) {
    inChild([&] {
        EXPECT_TRUE(runFolderIn(work()).empty()) << "nothing is made before it is needed";
        const std::string run = getRunDirectory();
        ASSERT_FALSE(run.empty());
        EXPECT_EQ(run, runFolderIn(work()));
        EXPECT_EQ(getRunDirectory(), run) << "one for the process";
        EXPECT_EQ(modeOf(run), 0700u);
        // With a file inside, the removal has to empty the folder first.
        writeFile(run + "copy", "translated data");
        removeRunDirectories();
        EXPECT_FALSE(exists(run));
    });
    // Looks at the whole work folder, so anything left beside the run folder fails too.
    EXPECT_TRUE(fs::is_empty(work()));
}

TEST_F(WorkFolderTest, AForkedChildMakesARunFolderOfItsOwn) {
    inChild([&] {
        const std::string parent = getRunDirectory();
        ASSERT_FALSE(parent.empty());
        // The nested child inherits the memory of a process that already has a run folder, and
        // must not take that folder for its own.
        runInChild([&] {
            const std::string child = getRunDirectory();
            EXPECT_FALSE(child.empty());
            EXPECT_NE(child, parent);
            removeRunDirectories();
            EXPECT_TRUE(exists(parent)) << "the parent's folder is the parent's";
        });
        EXPECT_TRUE(exists(parent));
    });
}

TEST_F(WorkFolderTest, CleaningSparesEveryProcessThatLives) {
    OtherRun other(m_install.file("libOrvane_lib.so"));
    ASSERT_TRUE(other.made());
    // Looked up by pid, as the folder belongs to another process.
    const std::string othersFolder = runFolderIn(work(), other.pid());
    ASSERT_FALSE(othersFolder.empty());
    writeFile(othersFolder + "XML_TMP_TRADSOURCE.TRD.fr", "the other run's copy");
    // A folder of a process that ended: nobody holds its lock.
    fs::create_directory(work() + "orvane-99999999.AbCdEf");
    // 99999999 is above the highest pid Linux gives (4194304), so no live process can match the
    // folder's name.
    writeFile(work() + "orvane-99999999.AbCdEf/A.XSL.fr", "stale");
    // Copies lying directly in the work folder. The last has the same name as the living run's
    // copy, which must survive: the place decides, not the name alone.
    const std::vector<std::string> legacy = {"OLD.XSL.fr", "x.trd.", "XML_TMP_TRADSOURCE.TRD.fr"};
    // orvane-notes.txt shares the prefix of the run folders without being one.
    const std::vector<std::string> kept = {"keep.txt", "survey.dtd", "orvane-notes.txt"};
    for (const std::string &name : legacy) writeFile(work() + name, "x");
    for (const std::string &name : kept) writeFile(work() + name, "x");
    inChild([&] {
        const std::string own = getRunDirectory();
        writeFile(own + "MODELE.XSL.de", "own stale copy");
        cleanWorkDirectory();
        EXPECT_TRUE(exists(own)) << "the folder stays, its copies go";
        EXPECT_FALSE(exists(own + "MODELE.XSL.de"));
        EXPECT_FALSE(exists(work() + "orvane-99999999.AbCdEf"));
        for (const std::string &name : legacy) EXPECT_FALSE(exists(work() + name)) << name;
        for (const std::string &name : kept) EXPECT_TRUE(exists(work() + name)) << name;
        EXPECT_EQ(readFile(othersFolder + "XML_TMP_TRADSOURCE.TRD.fr"), "the other run's copy");
    });
    // Must come before the second cleaning, since the folder is spared as long as this process
    // lives.
    other.end();
    inChild([&] {
        cleanWorkDirectory();
        EXPECT_FALSE(exists(othersFolder)) << "its process has ended";
    });
}

TEST_F(WorkFolderTest, AWorkFolderThatCannotBeWrittenIsNamedWithHowToSetAnother) {
    inChild([&] {
        setenv("ORVANE_WORK_DIR", m_install.file("none").c_str(), 1);
        g_iDebug = 1;
        std::string traced;
        {
            StderrCapture capture;
            EXPECT_TRUE(getRunDirectory().empty());
            // Read while the capture is still in place; the debug level is reset only after that.
            traced = capture.text();
        }
        g_iDebug = 0;
        EXPECT_NE(traced.find("\nXML: Work folder " + m_install.file("none") +
                              "/ cannot be written: set ORVANE_WORK_DIR, or WORK_DIR in [GENERAL] of Orvane.ini\n"),
                  std::string::npos)
            << traced;
        EXPECT_FALSE(exists(m_install.file("none"))) << "the library never makes the work folder";
        // Another folder in force: the run folder is made there.
        fs::create_directory(m_install.file("other"));
        // The variable changes within the same process: the failure above must not be remembered.
        setenv("ORVANE_WORK_DIR", m_install.file("other").c_str(), 1);
        const std::string run = getRunDirectory();
        EXPECT_FALSE(run.empty());
        EXPECT_EQ(run, runFolderIn(m_install.file("other")));
    });
}

TEST_F(WorkFolderTest, ACopysReferencesAreReadFromTheWorkFolder) {
    inChild([&] {
        const std::string run = getRunDirectory();
        writeFile(run + "COPY.fr", "<doc/>");
        std::string path;
        // No survey.dtd exists in either folder: the answer is a path to try, not a proof that the
        // file is there.
        EXPECT_TRUE(workFolderFileFor(run + "survey.dtd", path));
        EXPECT_EQ(path, work() + "survey.dtd");
        EXPECT_TRUE(workFolderFileFor("file://" + run + "dtd/a.dtd", path));
        EXPECT_EQ(path, work() + "dtd/a.dtd");
        EXPECT_FALSE(workFolderFileFor(run + "COPY.fr", path)) << "a file of the run folder is read there";
        EXPECT_FALSE(workFolderFileFor(work() + "survey.dtd", path));
        EXPECT_FALSE(workFolderFileFor("/etc/x.dtd", path));
    });
}

TEST_F(WorkFolderTest, OutputsThatWouldOverwriteAnInputOrTheInstallationAreRefused) {
    writeFile(m_install.file("libOrvane_lib.so"), "library");
    writeFile(m_install.file("Orvane.ini"), "[GENERAL]\n");
    writeFile(m_install.file("lexiconLib.so"), "companion");
    writeFile(m_install.file("Modeles/a.xsl"), "template");
    writeFile(m_install.file("in.xml"), "input");
    fs::create_directory(m_install.file("sub"));
    // A hard link has a path of its own that resolves to nothing else, so only the identity of the
    // file can tell that it is the input.
    fs::create_hard_link(m_install.file("in.xml"), m_install.file("hard.xml"));
    fs::create_symlink(m_install.file("in.xml"), m_install.file("soft.xml"));
    fs::create_directory_symlink(m_install.file("Modeles"), m_install.file("models"));
    inChild([&] {
        // Registered inside the child, whose library is the one asked below.
        registerInstallationFile(m_install.file("lexiconLib.so"));
        const std::string run = getRunDirectory();
        const struct {
            const char *name;
            std::string target;
            OutputRefusal refusal;
        } cases[] = {
            {"a new file", m_install.file("out.html"), OutputRefusal::NONE},
            {"the input", m_install.file("in.xml"), OutputRefusal::INPUT},
            {"the input by another spelling", m_install.file("sub/../in.xml"), OutputRefusal::INPUT},
            {"a hard link to the input", m_install.file("hard.xml"), OutputRefusal::INPUT},
            {"a link to the input", m_install.file("soft.xml"), OutputRefusal::INPUT},
            {"the library", m_install.file("libOrvane_lib.so"), OutputRefusal::INSTALLATION},
            {"Orvane.ini", m_install.file("Orvane.ini"), OutputRefusal::INSTALLATION},
            {"a companion", m_install.file("lexiconLib.so"), OutputRefusal::INSTALLATION},
            {"a template", m_install.file("Modeles/a.xsl"), OutputRefusal::INSTALLATION},
            {"a new file in Modeles/", m_install.file("Modeles/new.xsl"), OutputRefusal::INSTALLATION},
            {"Modeles/ through a link", m_install.file("models/new.html"), OutputRefusal::INSTALLATION},
            {"a work copy", run + "A.XSL.fr", OutputRefusal::WORK_COPY},
            {"a file of the work folder", work() + "out.html", OutputRefusal::NONE},
        };
        // Targets that do not exist yet, such as Modeles/new.xsl, must be judged by their folder.
        // Of the two targets under Work, only the one in the run folder is refused.
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(
                static_cast<int>(refusalOf(orvane::platform::inspectOutput(c.target), {m_install.file("in.xml")})),
                static_cast<int>(c.refusal));
        }
    });
}

}  // namespace
