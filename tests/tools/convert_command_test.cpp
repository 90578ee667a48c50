// orvane convert and the language options, from a temporary installation.
#include "support/TestSupport.h"

namespace orvane::test {
namespace {

// Unlike ToolTest, this fixture does not run the tool from the installation's folder, so the tests
// pass the files they write by full path.
class ConvertCommand : public ::testing::Test {
protected:
    // Runs before each test, on an installation made for that test alone.
    void SetUp() override {
        // By path: under the sanitizers a bare name is not searched beside the library.
        m_install.writeIni("[GENERAL]\nTHESAU_LIBRARY=./lexiconLib.so\n");
    }
    // The global --install goes in front of the caller's arguments, whether these begin with an
    // option or with the command.
    CommandResult run(std::vector<std::string> arguments, const std::string &input = std::string()) const {
        arguments.insert(arguments.begin(), {"--install", m_install.path()});
        return runTool(arguments, input);
    }
    TempInstall m_install;
};

TEST_F(ConvertCommand, HostTextBecomesUtf8) {
    // The same byte reads differently by language: C0 is U+00C0 in the Western code page, so C3 80
    // in UTF-8, but U+0410 in the Cyrillic one, so D0 90. "xx-RU" shows that the region decides
    // when the language is unknown. The option may stand before or after the command, "-" reads
    // standard input, line ends stay as they are, and empty input gives empty output.
    const struct {
        std::vector<std::string> arguments;
        std::string input;
        std::string output;
    } cases[] = {
        {{"convert", "--lang", "fr"}, "caf\xE9 \x80", "caf\xC3\xA9 \xE2\x82\xAC"},
        {{"--lang", "ru", "convert"}, "\xC0\xC1", "\xD0\x90\xD0\x91"},
        // The converter follows the language identifier, not the code page language.
        {{"--lang", "fr", "--codepage-lang", "ru", "convert"}, "\xC0", "\xC3\x80"},
        {{"--lang", "xx-RU", "convert"}, "\xC0", "\xD0\x90"},
        {{"convert", "--lang", "ja"}, "\x82\xA0\x82\xA2", "\xE3\x81\x82\xE3\x81\x84"},
        {{"convert", "--lang", "fr", "-"}, "plain\r\n", "plain\r\n"},
        {{"convert", "--lang", "fr"}, "", ""},
    };
    for (const auto &c : cases) {
        // The input is escaped for the label because it may hold bytes that are not valid UTF-8.
        SCOPED_TRACE(escaped(c.input));
        CommandResult result = run(c.arguments, c.input);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_BYTES_EQ(c.output, result.out);
    }
}

TEST_F(ConvertCommand, ReadsAFileToo) {
    writeFile(m_install.file("in.txt"), "\xE9t\xE9");
    CommandResult result = run({"convert", "--lang", "fr", m_install.file("in.txt")});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_BYTES_EQ("\xC3\xA9t\xC3\xA9", result.out);
}

// 2 is for a command line that is not accepted, 1 for a run that fails, here on a file that does
// not exist. --codepage-lang does not stand in for --lang. In each case the reason goes to
// standard error and standard output stays empty.
TEST_F(ConvertCommand, BadUsageAndFailuresHaveTheirExitCodes) {
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
    } cases[] = {
        {{"convert"}, 2},
        {{"convert", "--lang"}, 2},
        {{"convert", "--lang", "fr", "--bogus"}, 2},
        {{"convert", "--lang", "fr", "a", "b"}, 2},
        {{"convert", "--codepage-lang", "ru"}, 2},
        {{"convert", "--lang", "fr", "/nonexistent/in.txt"}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.back());
        CommandResult result = run(c.arguments, "x");
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_FALSE(result.err.empty());
        EXPECT_TRUE(result.out.empty());
    }
}

// Uses an installation of its own, made without the companions, in place of the fixture's; the
// error must carry the code 22819.
TEST_F(ConvertCommand, WithoutCompanionsItFails) {
    TempInstall::Options options;
    options.companions = false;
    TempInstall bare(options);
    CommandResult result = runTool({"--install", bare.path(), "convert", "--lang", "fr"}, "abc");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("22819"), std::string::npos) << result.err;
}

// Three outcomes of --dict: a good dictionary lets the conversion go through, one with an unclosed
// body stops it with code 22822 and exit code 1, and one given without --lang is a usage error.
// The input "a" is the same in UTF-8, so the output shows just that the conversion ran.
TEST_F(ConvertCommand, DictionaryOptionsReachTheLibrary) {
    writeFile(m_install.file("fr.xlf"), "<xliff version=\"1.2\"><file target-language=\"fr\"><body/></file></xliff>");
    CommandResult added = run({"--lang", "fr", "--backup", "en", "--dict", m_install.file("fr.xlf"), "convert"}, "a");
    EXPECT_EQ(added.exitCode, 0) << added.err;
    EXPECT_EQ(added.out, "a");
    writeFile(m_install.file("bad.xlf"), "<xliff version=\"1.2\"><file target-language=\"fr\"><body></file></xliff>");
    CommandResult refused = run({"--lang", "fr", "--dict", m_install.file("bad.xlf"), "convert"}, "a");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("22822"), std::string::npos) << refused.err;
    CommandResult noLanguage = run({"--dict", m_install.file("fr.xlf"), "convert"}, "a");
    EXPECT_EQ(noLanguage.exitCode, 2) << noLanguage.err;
}

// Help goes to standard output, for the command and for the tool as a whole.
TEST_F(ConvertCommand, HelpDescribesTheCommand) {
    CommandResult result = run({"convert", "--help"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("usage: orvane convert"), std::string::npos);
    CommandResult global = runTool({"--help"});
    EXPECT_NE(global.out.find("convert"), std::string::npos);
}

}  // namespace
}  // namespace orvane::test
