// The commands of the one-call operations: decrypt, project-file and
// translate-buffer, run as a user runs them.
#include <gtest/gtest.h>

#include "api/OperationsFixture.h"
#include "support/TestSupport.h"

namespace orvane::test {
namespace {

// Runs the commands that do one whole operation and compares what they write byte for byte, or
// their exit code when they refuse. The fixture prepares an installation with a dictionary and
// puts the options for it before each command, so a test gives just the command and its own
// arguments. The encrypted input, its key and its plaintext come from the data folder of the
// operations tests, while smaller inputs and stylesheets are written into the installation.
// Refusals are followed by a check that the file named as both input and output is unchanged.
std::string dataFile(const char *name) { return sourceDir() + "/tests/operations/data/" + name; }

// Two lower-case digits for each byte, the high half first, so the byte 75 gives "4b". The loop
// takes the bytes as unsigned char: a negative char would index outside the digits.
std::string hex(const std::string &bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) {
        text += kDigits[c >> 4];
        text += kDigits[c & 15];
    }
    return text;
}

// The plaintext of the xmlsec1 fixture as the identity projection writes it:
// the declaration, CR LF line ends.
std::string decryptedFixture() {
    std::string plain = readFile(dataFile("xmlsec1-plain.xml"));
    // Drops whatever stands before the root element, since the projection writes a declaration of
    // its own.
    std::string body = plain.substr(plain.find("<Project>"));
    std::string text = "<?xml version=\"1.0\"?>\r\n";
    for (char c : body) {
        // Puts a CR before each LF, so "a\nb" becomes "a\r\nb". The plaintext is taken to have
        // bare LF line ends.
        if (c == '\n') text += '\r';
        text += c;
    }
    return text;
}

// Gives each test an installation with a French dictionary, and the means to run a command in it.
class OperationsCommands : public ::testing::Test {
protected:
    // Runs before each test body, so the dictionary that run names in --dict exists by the first
    // command.
    void SetUp() override {
        writeFile(m_install.file("ops.xlf"), kDictionary);
        // The companion by its path beside the library: under the sanitizers
        // dlopen's caller is the sanitizer runtime, whose search path does
        // not hold the library's own directory.
        m_install.writeIni("[GENERAL]\nTHESAU_LIBRARY=./lexiconLib.so\n");
    }
    // The command against the temporary installation, in French with the
    // test dictionary.
    CommandResult run(std::vector<std::string> arguments, const std::string &input = std::string(),
                      const std::vector<std::string> &environment = {}) {
        // The global options go before the command's name: {"decrypt", file} becomes --install,
        // --lang and --dict with their values, then decrypt and file. The caller's first argument
        // must therefore be the command.
        arguments.insert(arguments.begin(),
                         {"--install", m_install.path(), "--lang", "fr", "--dict", m_install.file("ops.xlf")});
        return runTool(arguments, input, m_install.path(), environment);
    }
    // A member of the fixture, which GoogleTest builds anew for each test, so files written by one
    // test are not seen by another.
    TempInstall m_install;
};

TEST_F(OperationsCommands, DecryptWithAKeyFromAFileOrTheEnvironment) {
    std::string key = readFile(dataFile("xmlsec1-key.bin"));
    std::string out = m_install.file("clear.xml");
    // The cases differ in where the key comes from and where the result goes, and must all give
    // the same bytes. The second also puts the options before the file, so their order is free.
    const struct {
        const char *name;
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        bool toFile;
    } kCases[] = {
        {"key file, standard output",
         {"decrypt", dataFile("xmlsec1-encrypted.xml"), "--key-file", dataFile("xmlsec1-key.bin")},
         {},
         false},
        {"key file, -o",
         {"decrypt", "--key-file", dataFile("xmlsec1-key.bin"), "-o", out, dataFile("xmlsec1-encrypted.xml")},
         {},
         true},
        {"key in hex in the environment",
         {"decrypt", dataFile("xmlsec1-encrypted.xml"), "--key-env", "PROJECT_KEY"},
         {"PROJECT_KEY=" + hex(key)},
         false},
    };
    for (const auto &item : kCases) {
        SCOPED_TRACE(item.name);
        CommandResult result = run(item.arguments, "", item.environment);
        EXPECT_EQ(0, result.exitCode) << result.err;
        // With -o the result is read from the file, otherwise from standard output.
        EXPECT_BYTES_EQ(decryptedFixture(), item.toFile ? readFile(out) : result.out);
    }
}

TEST_F(OperationsCommands, DecryptRefusals) {
    std::string encrypted = dataFile("xmlsec1-encrypted.xml");
    // Sixteen bytes have the form of a key, so this one is accepted as an argument and fails at
    // the decryption with 1. The empty file is refused as no key at all, with 2.
    writeFile(m_install.file("short.bin"), "0123456789abcdef");
    writeFile(m_install.file("empty.bin"), "");
    // The case that names its input as its output works on a copy, which keeps the file in the
    // source folder out of it.
    std::string copy = m_install.file("copy.xml");
    writeFile(copy, readFile(encrypted));
    // Exit code 2 covers a key that is missing, given twice or unreadable, and a missing file
    // argument; 1 covers a well-formed call whose work fails. The option --key is refused even
    // with a key in hexadecimal: a key comes from a file or the environment.
    const struct {
        const char *name;
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        int exitCode;
    } kCases[] = {
        {"no key", {"decrypt", encrypted}, {}, 2},
        {"key on the command line", {"decrypt", encrypted, "--key", "00112233445566778899aabbccddeeff"}, {}, 2},
        {"two key sources",
         {"decrypt", encrypted, "--key-file", dataFile("xmlsec1-key.bin"), "--key-env", "K"},
         {"K=00"},
         2},
        {"variable not set", {"decrypt", encrypted, "--key-env", "ORVANE_NO_SUCH_KEY"}, {}, 2},
        {"variable not hexadecimal", {"decrypt", encrypted, "--key-env", "K"}, {"K=zz112233"}, 2},
        {"key file missing", {"decrypt", encrypted, "--key-file", m_install.file("none.bin")}, {}, 2},
        {"key file empty", {"decrypt", encrypted, "--key-file", m_install.file("empty.bin")}, {}, 2},
        {"no file", {"decrypt", "--key-file", dataFile("xmlsec1-key.bin")}, {}, 2},
        {"wrong key", {"decrypt", encrypted, "--key-file", m_install.file("short.bin")}, {}, 1},
        {"missing file", {"decrypt", m_install.file("none.xml"), "--key-file", dataFile("xmlsec1-key.bin")}, {}, 1},
        {"output naming the input", {"decrypt", copy, "--key-file", dataFile("xmlsec1-key.bin"), "-o", copy}, {}, 1},
    };
    for (const auto &item : kCases) {
        SCOPED_TRACE(item.name);
        CommandResult result = run(item.arguments, "", item.environment);
        EXPECT_EQ(item.exitCode, result.exitCode) << result.err;
        // A refusal must leave standard output empty, so that a caller who pipes it gets no
        // partial document; the reason goes to standard error.
        EXPECT_EQ("", result.out);
        EXPECT_NE("", result.err);
    }
    // Checks the effect of the last case: the copy still equals the encrypted file.
    EXPECT_EQ(readFile(encrypted), readFile(copy));
}

TEST_F(OperationsCommands, ProjectFileModesParametersAndKeys) {
    writeFile(m_install.file("in.xml"), "<r><t>@P12</t></r>");
    // Writes the text of t and the parameter with a slash between them, so one line of output
    // shows both whether the code was translated and which value the parameter had.
    writeFile(m_install.file("p.xsl"),
              "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
              "<xsl:param name=\"who\" select=\"'nobody'\"/>"
              "<xsl:template match=\"/\"><out><xsl:value-of select=\"/r/t\"/>/<xsl:value-of select=\"$who\"/>"
              "</out></xsl:template></xsl:stylesheet>");
    // Customer is read from the encrypted project, so the id C-17 appears in the output only if
    // the decryption came before the transformation.
    writeFile(m_install.file("s.xsl"),
              "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
              "<xsl:template match=\"/\"><out><xsl:value-of select=\"//Customer/@id\"/></out></xsl:template>"
              "</xsl:stylesheet>");
    std::string in = m_install.file("in.xml"), xsl = m_install.file("p.xsl"), out = m_install.file("out.html");
    std::string key = dataFile("xmlsec1-key.bin"), encrypted = dataFile("xmlsec1-encrypted.xml");
    // Mode 0 gives a declaration and CR LF line ends, mode 1 no declaration and a bare LF. The
    // value of --param is an XPath expression, so the inner quotes in who='Paul' make it a string.
    // All cases write the same out.html, which is read before the next one runs.
    const struct {
        const char *name;
        std::vector<std::string> arguments;
        const char *expected;
    } kCases[] = {
        {"mode 0 by default, translated",
         {in, xsl, "-o", out},
         "<?xml version=\"1.0\"?>\r\n<out>Bonjour/nobody</out>\r\n"},
        {"mode 1 with a parameter",
         {in, xsl, "-o", out, "--mode", "1", "--param", "who='Paul'"},
         "<out>Bonjour/Paul</out>\n"},
        {"not translated", {in, xsl, "-o", out, "--mode", "1", "--no-translate"}, "<out>@P12/nobody</out>\n"},
        {"decrypted first",
         {encrypted, m_install.file("s.xsl"), "-o", out, "--key-file", key},
         "<?xml version=\"1.0\"?>\r\n<out>C-17</out>\r\n"},
        {"decrypted, mode 1, not translated",
         {encrypted, m_install.file("s.xsl"), "-o", out, "--key-file", key, "--mode", "1", "--no-translate"},
         "<out>C-17</out>\n"},
    };
    for (const auto &item : kCases) {
        SCOPED_TRACE(item.name);
        std::vector<std::string> arguments = item.arguments;
        // The table leaves out the command's name. It goes first here, and run then puts the
        // global options before it.
        arguments.insert(arguments.begin(), "project-file");
        CommandResult result = run(arguments);
        EXPECT_EQ(0, result.exitCode) << result.err;
        EXPECT_BYTES_EQ(item.expected, readFile(out));
    }
    // A parameter without = and a mode of 3 are refused as arguments, with 2. So is --param
    // together with a key, though each is accepted without the other.
    const struct {
        const char *name;
        std::vector<std::string> arguments;
        int exitCode;
    } kRefusals[] = {
        {"no output", {in, xsl}, 2},
        {"bad mode", {in, xsl, "-o", out, "--mode", "3"}, 2},
        {"bad parameter", {in, xsl, "-o", out, "--param", "who"}, 2},
        {"parameter with a key", {encrypted, xsl, "-o", out, "--key-file", key, "--param", "who='x'"}, 2},
        {"missing stylesheet", {in, m_install.file("none.xsl"), "-o", out}, 1},
        {"output naming the input", {in, xsl, "-o", in}, 1},
        {"wrong key", {encrypted, xsl, "-o", out, "--key-env", "K"}, 1},
    };
    for (const auto &item : kRefusals) {
        SCOPED_TRACE(item.name);
        std::vector<std::string> arguments = item.arguments;
        arguments.insert(arguments.begin(), "project-file");
        // K is set for all the cases, but only the last one names it. Its 32 hexadecimal digits
        // make a well-formed key of 16 bytes, so that case gets as far as the decryption and fails
        // with 1.
        CommandResult result = run(arguments, "", {"K=00112233445566778899aabbccddeeff"});
        EXPECT_EQ(item.exitCode, result.exitCode) << result.err;
        EXPECT_NE("", result.err);
    }
    // One refusal named in.xml as its output as well; the source must still be there, with its
    // code untranslated.
    EXPECT_EQ("<r><t>@P12</t></r>", readFile(in));
}

TEST_F(OperationsCommands, TranslateBufferFromStandardInput) {
    // The attribute and the text are translated, while the code in the CDATA section stays as it
    // is.
    CommandResult result = run({"translate-buffer"}, "<r a=\"@P12\"><t>@P13</t><![CDATA[@P12]]></r>");
    EXPECT_EQ(0, result.exitCode) << result.err;
    EXPECT_BYTES_EQ("<?xml version=\"1.0\"?>\n<r a=\"Bonjour\"><t>Monde</t><![CDATA[@P12]]></r>\n", result.out);

    // Empty input and a wrong end tag are both failures of the document, hence 1, and neither may
    // leave anything on standard output.
    for (const char *input : {"", "<r><t></r>"}) {
        SCOPED_TRACE(input);
        CommandResult failed = run({"translate-buffer"}, input);
        EXPECT_EQ(1, failed.exitCode);
        EXPECT_EQ("", failed.out);
    }
    // The command reads standard input alone, so a file name is a usage error.
    EXPECT_EQ(2, run({"translate-buffer", "file.xml"}).exitCode);
}

TEST_F(OperationsCommands, EveryCommandHasHelp) {
    for (const char *command : {"decrypt", "project-file", "translate-buffer"}) {
        SCOPED_TRACE(command);
        // Calls runTool directly, without the options of run: help has to work with no
        // installation or dictionary named.
        CommandResult result = runTool({command, "--help"});
        EXPECT_EQ(0, result.exitCode);
        EXPECT_NE(std::string::npos, result.out.find(std::string("usage: orvane ")));
    }
}

}  // namespace
}  // namespace orvane::test
