// The decrypting commands and the plaintext: a part that decrypts into no
// XML and one whose padding fails read the same on standard error, and a
// document decrypted to standard output is never stored where another user
// could reach it (a symbolic link planted in the temporary folder receives
// nothing, nothing is left behind), with or without memfd.
#include "operations/EncryptFixture.h"
#include "tools/ToolRunner.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace orvane::test {
namespace {

// The text inside Secret is the marker the tests search for, in outputs and in encrypted files, to
// tell whether plaintext is there.
const char kPlain[] =
    "<?xml version=\"1.0\"?>\n<Project><Name>Alpha</Name><Secret>plain-secret-5c1e</Secret></Project>\n";

// Every file below the folder (its own name first), with the bytes of the
// regular ones.
void listFiles(const std::string &i_folder, std::vector<std::pair<std::string, std::string>> &io_files) {
    // A folder that cannot be opened adds nothing to the list and is no error. The list is only
    // appended to, so a caller that uses it again must clear it first.
    DIR *folder = opendir(i_folder.c_str());
    if (folder == nullptr) return;
    while (dirent *entry = readdir(folder)) {
        std::string name = entry->d_name;
        // Following these two entries would make the recursion endless.
        if (name == "." || name == "..") continue;
        std::string path = i_folder + "/" + name;
        struct stat status;
        // lstat looks at a link itself, so a link with no target is still listed, and one to a
        // folder is not entered. An entry that disappears after readdir, as can happen while a
        // command is running, is skipped.
        if (lstat(path.c_str(), &status) != 0) continue;
        // Links and folders get an empty string for their bytes, so for them a comparison of two
        // lists sees only the path.
        io_files.push_back({path, S_ISREG(status.st_mode) ? readFile(path) : std::string()});
        if (S_ISDIR(status.st_mode)) listFiles(path, io_files);
    }
    closedir(folder);
}

// The encrypted files and their key are made once and shared by all tests, which only read them;
// what a test changes goes into its own installation, new for each test.
class DecryptCommand : public ToolTest {
protected:
    static void SetUpTestSuite() {
        s_pFixtures = new TempDir();
        // Encrypting happens in the test process itself, so the session must stay open until the
        // last fixture is written.
        XmlsecSession session;
        ASSERT_TRUE(session.started());
        std::string key = makeKey(16);
        writeFile(s_pFixtures->file("key.bin"), key);
        // Only the Secret element is encrypted here; the rest of the document stays readable.
        writeFile(s_pFixtures->file("encrypted.xml"), encryptNode(kPlain, "//Secret", key));
        // Both fail; the first with a padding that checks out.
        writeFile(s_pFixtures->file("not-xml.xml"),
                  appendEncryptedBinary(kPlain, "just text, no markup <", key, xmlSecTypeEncElement));
        // The counterpart of not-xml.xml, under the same key: here the padding itself is wrong, so
        // decryption fails before there is any text to parse.
        writeFile(s_pFixtures->file("bad-padding.xml"), appendBrokenPadding(kPlain, key));
    }
    static void TearDownTestSuite() {
        delete s_pFixtures;
        s_pFixtures = nullptr;
    }
    static std::string fixture(const char *name) { return s_pFixtures->file(name); }

    // The environment of a run whose temporary folder is `folder`; with
    // `memfdCalled`, memfd_create fails in it as on a system without it, and
    // leaves that file when it is called.
    static std::vector<std::string> temporaryFolder(const std::string &folder,
                                                    const std::string &memfdCalled = std::string()) {
        // TMPDIR is set in both modes, so the tests can watch the one folder where the command
        // puts temporary files.
        std::vector<std::string> environment{"TMPDIR=" + folder};
        if (!memfdCalled.empty()) {
            environment.push_back(std::string("LD_PRELOAD=") + ORVANE_NO_MEMFD_SHIM);
            environment.push_back("NO_MEMFD_CALLED=" + memfdCalled);
            // Under AddressSanitizer its runtime would want to come first.
            const char *asan = std::getenv("ASAN_OPTIONS");
            // Added after the options already set, so these stay in force. With ASAN_OPTIONS unset
            // the value is ":verify_asan_link_order=0".
            environment.push_back("ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") +
                                  ":verify_asan_link_order=0");
        }
        return environment;
    }
    static TempDir *s_pFixtures;
};
TempDir *DecryptCommand::s_pFixtures = nullptr;

// Runs each command on both fixtures and requires the same exit code, standard error and standard
// output, so that no one can tell from outside which of the two failures occurred.
TEST_F(DecryptCommand, APlaintextThatIsNoXmlReadsLikeABrokenPadding) {
    // --verbose and --trace are included because they add lines that could differ between the two
    // failures even when the error message does not.
    const std::vector<std::vector<std::string>> kCommands = {
        {"decrypt", "part.xml", "--key-file", fixture("key.bin")},
        {"--verbose", "--trace", "decrypt", "part.xml", "--key-file", fixture("key.bin")},
        {"decrypt", "part.xml", "--key-file", fixture("key.bin"), "-o", "clear.xml"},
        {"--verbose", "xpath", "--key-file", fixture("key.bin"), "part.xml", "/Project/Name"},
        {"--trace", "xpath", "--json", "--key-file", fixture("key.bin"), "part.xml", "/Project/Name"},
        {"--verbose", "project-file", "part.xml", "id.xsl", "--no-translate", "--key-file", fixture("key.bin"), "-o",
         "out.xml"},
    };
    // An identity stylesheet: it copies the whole document, so it adds no failure of its own to
    // the project-file case.
    write("id.xsl", "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                    "<xsl:template match=\"/\"><xsl:copy-of select=\".\"/></xsl:template></xsl:stylesheet>");
    for (const auto &arguments : kCommands) {
        SCOPED_TRACE(arguments[0] + " " + arguments[1] + " " + arguments[2]);
        // One file name for both, so that the lines may be compared.
        write("part.xml", readFile(fixture("not-xml.xml")));
        CommandResult notXml = run(arguments);
        write("part.xml", readFile(fixture("bad-padding.xml")));
        CommandResult badPadding = run(arguments);
        EXPECT_EQ(1, notXml.exitCode);
        EXPECT_EQ(notXml.exitCode, badPadding.exitCode);
        EXPECT_BYTES_EQ(badPadding.err, notXml.err);
        EXPECT_BYTES_EQ(badPadding.out, notXml.out);
        // Equal outputs could both hold the decrypted text, so its absence is checked separately.
        EXPECT_EQ(std::string::npos, notXml.err.find("just text")) << notXml.err;
        EXPECT_EQ(std::string::npos, notXml.out.find("just text")) << notXml.out;
    }
}

// A part in the form that the command cannot read with the key: its
// EncryptionMethod, an EncryptedKey of the given algorithm (none when
// empty), its cipher data.
std::string part(const std::string &wrap, const std::string &cipherData) {
    // With no key wrap the part has no KeyInfo at all, and the key given on the command line is
    // then the one for the content itself.
    std::string keyInfo = wrap.empty()
                              ? std::string()
                              : "<KeyInfo xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><EncryptedKey "
                                "xmlns=\"http://www.w3.org/2001/04/xmlenc#\"><EncryptionMethod Algorithm=\"" +
                                    wrap +
                                    "\"/><CipherData><CipherValue>AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA</CipherValue>"
                                    "</CipherData></EncryptedKey></KeyInfo>";
    // The content is marked as aes128-cbc in every case; only the way to the key and the place of
    // the cipher data change between them.
    return "<?xml version=\"1.0\"?>\n<Project><EncryptedData xmlns=\"http://www.w3.org/2001/04/xmlenc#\" "
           "Type=\"http://www.w3.org/2001/04/xmlenc#Element\"><EncryptionMethod "
           "Algorithm=\"http://www.w3.org/2001/04/xmlenc#aes128-cbc\"/>" +
           keyInfo + "<CipherData>" + cipherData + "</CipherData></EncryptedData></Project>\n";
}

// Each case stops at a different point: the size of the key against its wrap, the unwrapping, the
// kind of wrap, and where the cipher text lies. The message must name that point and what to do
// about it.
TEST_F(DecryptCommand, FailuresNameTheKeyWrapAndAReferenceOutOfTheDocument) {
    const std::string kValue = "<CipherValue>AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=</CipherValue>";
    const std::string kWrap = "http://www.w3.org/2001/04/xmlenc#kw-aes256";
    // kw-aes256 needs a key of 32 bytes. k16 is refused for its size alone, while k32 fits and
    // fails only when it does not unwrap the stored key.
    write("k16", makeKey(16));
    write("k32", makeKey(32));
    const struct {
        const char *name;
        std::string xml;
        const char *key;
        std::string why;
    } kCases[] = {
        {"a key of another size than its key wrap's", part(kWrap, kValue), "k16",
         "the key has 16 bytes, but part.xml carries the key of a part wrapped with kw-aes256, whose key has 32 "
         "bytes; give the key of part.xml"},
        {"a key of its key wrap's size", part(kWrap, kValue), "k32",
         "the key does not decrypt part.xml: it is not the key the file was encrypted with, or the encrypted data is "
         "damaged; give the key of part.xml"},
        {"a key wrap of another kind", part("http://www.w3.org/2001/04/xmlenc#rsa-oaep-mgf1p", kValue), "k16",
         "part.xml carries the key of a part wrapped with http://www.w3.org/2001/04/xmlenc#rsa-oaep-mgf1p, which is "
         "not AES key wrap (kw-aes128, -192 or -256)"},
        {"cipher text in another file", part("", "<CipherReference URI=\"cipher.bin\"/>"), "k16",
         "part.xml takes the cipher text of a part from cipher.bin, outside the document, which is never read; keep "
         "the cipher text in the document (a CipherValue, or a CipherReference to \"#id\")"},
    };
    for (const auto &item : kCases) {
        SCOPED_TRACE(item.name);
        // The file has the same name in each case because the expected messages contain it.
        write("part.xml", item.xml);
        CommandResult result = run({"decrypt", "part.xml", "--key-file", item.key});
        EXPECT_EQ(1, result.exitCode);
        // The whole of standard error is compared, so any additional line would fail too.
        // "standard output" is in the message because no -o is given.
        EXPECT_BYTES_EQ("orvane: cannot decrypt part.xml into standard output: " + item.why +
                            " [ORVANE_DecryptProjectXMLEx answered 0]\n",
                        result.err);
    }
}

// What `xmlsec1 --encrypt --session-key` writes with the host's key as the
// key-encryption key decrypts with the command.
TEST_F(DecryptCommand, AFileOfXmlsec1WithAWrappedSessionKeyDecrypts) {
    // command -v ends with a status other than 0 when the program is not found; the test is then
    // skipped and not failed.
    if (std::system("command -v xmlsec1 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xmlsec1 is not installed (Debian package xmlsec1, which scripts/ensure-deps.sh installs)";
    write("plain.xml", kPlain);
    // 24 bytes are 192 bits, the key size of the kw-aes192 that the template names.
    write("kek.bin", makeKey(24, 'k'));
    // xmlsec1 fills the two empty CipherValue elements: one with the session key wrapped by
    // CurrentKey, the other with the content encrypted by the session key. The name CurrentKey
    // must match the one in the --aeskey option below.
    write("template.xml",
          "<EncryptedData xmlns=\"http://www.w3.org/2001/04/xmlenc#\" "
          "Type=\"http://www.w3.org/2001/04/xmlenc#Content\"><EncryptionMethod "
          "Algorithm=\"http://www.w3.org/2009/xmlenc11#aes128-gcm\"/><KeyInfo "
          "xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><EncryptedKey xmlns=\"http://www.w3.org/2001/04/xmlenc#\">"
          "<EncryptionMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#kw-aes192\"/><KeyInfo "
          "xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><KeyName>CurrentKey</KeyName></KeyInfo><CipherData>"
          "<CipherValue/></CipherData></EncryptedKey></KeyInfo><CipherData><CipherValue/></CipherData>"
          "</EncryptedData>");
    // Running in the installation's folder lets all the files go by their short names. The
    // messages of xmlsec1 go to a log that is shown if it fails.
    std::string command = "cd '" + m_install.path() +
                          "' && xmlsec1 --encrypt --session-key aes-128 --aeskey:CurrentKey kek.bin --xml-data "
                          "plain.xml --node-xpath /Project --output wrapped.xml template.xml 2>xmlsec1.log";
    ASSERT_EQ(0, std::system(command.c_str())) << readFile(file("xmlsec1.log"));
    // Makes sure that the file really is encrypted; otherwise a decryption that does nothing would
    // pass.
    ASSERT_EQ(std::string::npos, readFile(file("wrapped.xml")).find("plain-secret-5c1e"));
    // What the command writes for the fixture, not kPlain, serves as the expected text: both files
    // hold the same document, and differences in how the XML is written out do not count.
    CommandResult clear = run({"decrypt", fixture("encrypted.xml"), "--key-file", fixture("key.bin")});
    CommandResult result = run({"decrypt", "wrapped.xml", "--key-file", "kek.bin"});
    EXPECT_EQ(0, result.exitCode) << result.err;
    EXPECT_BYTES_EQ(clear.out, result.out);
}

// A link planted in the temporary folder under the names a decryption
// might use, and a look at everything in the folder once the command is done.
TEST_F(DecryptCommand, StandardOutputLeavesNoPlaintextInTheTemporaryFolder) {
    // Taken from a plain run beforehand. The check that it holds the secret keeps the comparisons
    // below from passing on empty output.
    std::string expected = run({"decrypt", fixture("encrypted.xml"), "--key-file", fixture("key.bin")}).out;
    ASSERT_NE(std::string::npos, expected.find("plain-secret-5c1e"));
    const struct {
        const char *name;
        std::vector<std::string> arguments;
        std::string input;
    } kCases[] = {
        {"decrypt FILE", {"decrypt", fixture("encrypted.xml"), "--key-file", fixture("key.bin")}, ""},
        {"decrypt -", {"decrypt", "-", "--key-file", fixture("key.bin")}, readFile(fixture("encrypted.xml"))},
        {"decrypt -o -", {"decrypt", fixture("encrypted.xml"), "--key-file", fixture("key.bin"), "-o", "-"}, ""},
        {"xpath --json",
         {"xpath", "--json", "--key-file", fixture("key.bin"), fixture("encrypted.xml"), "/Project"},
         ""},
    };
    // Each of the four commands runs with and without memfd, eight runs in all, each with a
    // temporary folder of its own.
    for (bool withoutMemfd : {false, true}) {
        for (const auto &item : kCases) {
            SCOPED_TRACE(std::string(item.name) + (withoutMemfd ? ", without memfd" : ""));
            TempDir temporary;
            // This file is never created by the test, so the links point at nothing. A command
            // that opened one of the names for writing and followed the link would create it, and
            // so give itself away.
            const std::string stolen = temporary.file("stolen.xml");
            for (const char *name : {"orvane-decrypted-0.xml", "orvane-decrypted.xml", "orvane-output", "stdout-1.xml",
                                     "stdout.xml", "identity.xsl"})
                ASSERT_EQ(0, symlink(stolen.c_str(), temporary.file(name).c_str()));
            std::vector<std::pair<std::string, std::string>> before, after;
            // The first list already holds the six links, so the later comparison also notices one
            // that was removed or replaced.
            listFiles(temporary.path(), before);

            RunOptions options;
            options.input = item.input;
            // An empty name leaves the shim out of the environment. The marker of an earlier run
            // is removed first, so that it cannot count for this one.
            const std::string memfdCalled = withoutMemfd ? m_install.file("memfd-called") : std::string();
            ::unlink(m_install.file("memfd-called").c_str());
            options.environment = temporaryFolder(temporary.path(), memfdCalled);
            CommandResult result = run(item.arguments, options);
            // The marker must appear exactly in the runs with the shim. This proves that the shim
            // was loaded and that the command did try memfd_create, so these runs really take the
            // other way.
            EXPECT_EQ(withoutMemfd, exists(m_install.file("memfd-called")));
            EXPECT_EQ(0, result.exitCode) << result.err;
            EXPECT_NE(std::string::npos, result.out.find("plain-secret-5c1e")) << result.out;
            // xpath --json wraps the result in its own format, so only the decrypt cases can be
            // compared with the expected document.
            if (item.arguments[0] == "decrypt") {
                EXPECT_BYTES_EQ(expected, result.out);
            }

            EXPECT_FALSE(exists(stolen));
            listFiles(temporary.path(), after);
            EXPECT_EQ(before, after) << "the temporary folder is as it was";
        }
    }
}

// The private folder goes with a process that a signal ends: here one that
// waits for its standard input.
TEST_F(DecryptCommand, ASignalRemovesThePrivateFolder) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        TempDir temporary;
        // The parent keeps the writing end open and writes nothing, which leaves the child waiting
        // in its read until the signal comes.
        int input[2];
        ASSERT_EQ(0, pipe(input));
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            dup2(input[0], 0);
            // Leaves the parent as the only holder of the writing end.
            close(input[1]);
            // The child's messages go to the installation's folder, not to the temporary one,
            // whose contents are being checked.
            int quiet = open(m_install.file("signalled.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (quiet >= 0) dup2(quiet, 2);
            // Set after the fork, so the environment of the test process does not change.
            setenv("TMPDIR", temporary.path().c_str(), 1);
            std::string tool = toolPath();
            execl(tool.c_str(), tool.c_str(), "--install", m_install.path().c_str(), "decrypt", "-", "--key-file",
                  fixture("key.bin").c_str(), static_cast<char *>(nullptr));
            // Reached only when execl fails. _exit ends the copy of the test process without
            // running its exit handlers; the parent then sees no folder appear.
            _exit(127);
        }
        close(input[0]);
        // The folder is made before standard input is read.
        std::vector<std::pair<std::string, std::string>> files;
        // Looks every 10 ms, up to 500 times, so it waits about 5 seconds at most and goes on as
        // soon as something is there.
        for (int i = 0; i < 500 && files.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            listFiles(temporary.path(), files);
        }
        ASSERT_FALSE(files.empty()) << "the private folder appears";
        kill(child, signal);
        int status = 0;
        // The folder is looked at only after the child has ended, when its clearing up is over.
        waitpid(child, &status, 0);
        // Closed only now: closing it before the signal would give the child an end of input, and
        // it could finish by itself.
        close(input[1]);
        // The child must die of the signal itself, not turn it into an exit code, so that whoever
        // started it sees the true cause.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        files.clear();
        listFiles(temporary.path(), files);
        // The path after << is evaluated only when the check fails, so front() is never called on
        // an empty list.
        EXPECT_TRUE(files.empty()) << files.front().first;
    }
}

}  // namespace
}  // namespace orvane::test
