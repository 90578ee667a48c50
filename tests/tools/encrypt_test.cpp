// orvane encrypt: every cipher and type, read back by orvane decrypt (the
// library) and by xmlsec's own command; and its refusals.
#include "ToolRunner.h"

#include <cstdlib>

namespace orvane::test {
namespace {

// Encrypts parts of a small project file with the encrypt command and checks that what was
// encrypted can be read again. The fixture writes the project and three keys into the test
// installation, where the commands of a test then find them by their bare names. The first test
// sends each combination of cipher, content mode and selection through enc.xml, back through
// decrypt and, where it is installed, through xmlsec1. The others pipe an encryption into a query,
// and go through the refusals with their exit codes and messages.
const char kProject[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<Project><Title>@P1</Title><Customer id=\"C-7\"><Name>Atelier Moreau</Name></Customer>"
                        "<Prices><Item>12.50</Item><Item>3</Item></Prices></Project>\n";

class Encrypt : public ToolTest {
protected:
    Encrypt() {
        write("project.xml", kProject);
        // The names give the lengths in bytes: 16, 24 and 32, the key sizes of AES-128, AES-192
        // and AES-256. A changed text must keep its length, or the cipher paired with it refuses
        // the key.
        write("k16", std::string("0123456789abcdeX"));
        write("k24", std::string("0123456789abcdef0123456X"));
        write("k32", std::string("0123456789abcdef0123456789abcdeX"));
    }
    // The shell's command -v exits with 0 when it finds the program, and std::system then returns
    // 0.
    static bool haveXmlsec1() { return std::system("command -v xmlsec1 >/dev/null 2>&1") == 0; }
};

TEST_F(Encrypt, WhatItWritesDecryptsWithTheLibraryAndWithXmlsec1) {
    const bool xmlsec1 = haveXmlsec1();
    // The library's decryption of the file in the clear is what every
    // decryption of an encrypted copy must give back.
    CommandResult clear = run({"decrypt", "project.xml", "--key-file", "k32"});
    // A fatal check, because clear.out is the reference for all the rounds below.
    ASSERT_EQ(0, clear.exitCode) << clear.err;
    // Each cipher goes with the key of its own size, so aes192-gcm gets the 24 bytes of k24.
    const struct {
        const char *cipher;
        const char *key;
    } ciphers[] = {{"aes128-cbc", "k16"}, {"aes192-cbc", "k24"}, {"aes256-cbc", "k32"},
                   {"aes128-gcm", "k16"}, {"aes192-gcm", "k24"}, {"aes256-gcm", "k32"}};
    // Six ciphers, two content modes and three selections make 36 rounds. Each writes enc.xml
    // anew, so a round must finish its checks before the next one starts.
    for (const auto &cipher : ciphers) {
        for (const bool content : {false, true}) {
            const struct {
                const char *select;
                const char *secret;  // a text of what it selects
            } selections[] = {{"/Project/Customer", "Atelier Moreau"}, {"//Item", "12.50"}, {"/*", "@P1"}};
            for (const auto &selection : selections) {
                const std::string select = selection.select;
                SCOPED_TRACE(std::string(cipher.cipher) + (content ? " content " : " element ") + select);
                std::vector<std::string> arguments = {"encrypt",  "project.xml", "--key-file", cipher.key,
                                                      "--cipher", cipher.cipher, "--select",   select,
                                                      "-o",       "enc.xml"};
                if (content) arguments.push_back("--content");
                CommandResult encrypted = run(arguments);
                ASSERT_EQ(0, encrypted.exitCode) << encrypted.err;
                const std::string written = readFile(file("enc.xml"));
                EXPECT_EQ(std::string::npos, written.find(selection.secret)) << written;
                // The algorithm's identifier ends in # and the cipher's name. The closing quote is
                // part of the search, so that the name has to end there.
                EXPECT_NE(std::string::npos, written.find(std::string("#") + cipher.cipher + "\"")) << written;
                EXPECT_NE(std::string::npos, written.find(content ? "xmlenc#Content" : "xmlenc#Element")) << written;
                CommandResult decrypted = run({"decrypt", "enc.xml", "--key-file", cipher.key});
                EXPECT_EQ(0, decrypted.exitCode) << decrypted.err;
                EXPECT_BYTES_EQ(clear.out, decrypted.out);
                if (!xmlsec1) continue;
                // xmlsec1 decrypts the first EncryptedData it finds: once for each.
                std::string command = "cd '" + m_install.path() + "' && cp enc.xml xmlsec1.out && for i in 1 2; do " +
                                      "grep -q EncryptedData xmlsec1.out || break; xmlsec1 --decrypt " +
                                      "--aeskey:CurrentKey " + cipher.key +
                                      " xmlsec1.out > xmlsec1.next 2>/dev/null && mv xmlsec1.next xmlsec1.out; done";
                // The loop runs at most twice, enough for the two Items. With one EncryptedData,
                // grep finds nothing in the second round and break ends the loop with status 0. If
                // xmlsec1 fails, mv is skipped and the loop's status is not 0.
                EXPECT_EQ(0, std::system(command.c_str()));
                // xmlsec1 has to give back the project exactly as it was written, so this compares
                // with kProject and not with clear.out.
                EXPECT_BYTES_EQ(kProject, readFile(file("xmlsec1.out")));
            }
        }
    }
    // Skipped only here, after the loops, so that the checks with orvane decrypt have run in any
    // case.
    if (!xmlsec1) GTEST_SKIP() << "xmlsec1 is not installed (Debian package xmlsec1): only orvane decrypt was checked";
}

TEST_F(Encrypt, StandardInputAndOutput) {
    RunOptions options;
    options.input = kProject;
    CommandResult encrypted = run({"encrypt", "-", "--key-file", "k32", "--select", "//Name", "-o", "-"}, options);
    ASSERT_EQ(0, encrypted.exitCode) << encrypted.err;
    // The encrypted output becomes the input of xpath. The path names the encrypted element
    // itself, so it finds the text only if xpath decrypts with the key first.
    options.input = encrypted.out;
    CommandResult value = run({"xpath", "-", "--key-file", "k32", "/Project/Customer/Name"}, options);
    EXPECT_EQ(0, value.exitCode) << value.err;
    EXPECT_EQ("Atelier Moreau\n", value.out);
}

TEST_F(Encrypt, Refusals) {
    const std::string original = readFile(file("project.xml"));
    // Exit code 2 stands for arguments that are wrong in themselves, 1 for a failure that shows
    // once the key, the document or the output path is looked at. The short key case gives no
    // --cipher, so its message also pins aes256-gcm as the default.
    const struct {
        const char *name;
        std::vector<std::string> arguments;
        int exitCode;
        const char *error;
    } cases[] = {
        {"no key", {"encrypt", "project.xml", "-o", "enc.xml"}, 2, "the key is missing"},
        {"no output", {"encrypt", "project.xml", "--key-file", "k32"}, 2, "-o OUT is needed"},
        {"an unknown cipher",
         {"encrypt", "project.xml", "--key-file", "k32", "--cipher", "des", "-o", "enc.xml"},
         2,
         "--cipher takes aes128-cbc"},
        {"a key too short for the cipher",
         {"encrypt", "project.xml", "--key-file", "k16", "-o", "enc.xml"},
         1,
         "the key has 16 bytes, but aes256-gcm takes a key of 32 bytes"},
        {"a selection of nothing",
         {"encrypt", "project.xml", "--key-file", "k32", "--select", "//None", "-o", "enc.xml"},
         1,
         "--select //None selects nothing in project.xml"},
        {"a selection of attributes",
         {"encrypt", "project.xml", "--key-file", "k32", "--select", "//@id", "-o", "enc.xml"},
         1,
         "selects something else than elements (an attribute)"},
        {"the input as output",
         {"encrypt", "project.xml", "--key-file", "k32", "-o", "project.xml"},
         1,
         "the output names project.xml itself"},
        {"an output folder that does not exist",
         {"encrypt", "project.xml", "--key-file", "k32", "-o", "none/enc.xml"},
         1,
         "the folder none does not exist"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CommandResult result = run(c.arguments);
        EXPECT_EQ(c.exitCode, result.exitCode) << result.err;
        EXPECT_NE(std::string::npos, result.err.find(c.error)) << result.err;
        // The cases share one folder: an enc.xml left by one refusal would make the later cases
        // fail too.
        EXPECT_FALSE(exists(file("enc.xml")));
    }
    // One case names project.xml as its own output, and the file must come through unchanged.
    EXPECT_EQ(original, readFile(file("project.xml")));
}

}  // namespace
}  // namespace orvane::test
