// orvane xpath: integers, joined values, strings, several expressions on one
// held file, encrypted files with a key from a file or the environment, and
// the exit codes of failures and bad usage.
#include "support/ReliabilitySupport.h"
#include "support/TestSupport.h"

#include <string>
#include <vector>

using namespace orvane::test;

namespace {

// The values are chosen so that each output mode shows: items of different lengths make joins
// visible, 12.9 separates truncation from plain printing, s has blanks to trim, and e holds
// accented letters whose bytes differ between UTF-8 and the host code page.
const char kItems[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<r><item>a</item><item>bb</item><item>ccc</item><n>12.9</n><s>  abcdef </s>"
                      "<e>\xC3\xA9t\xC3\xA9</e><x>abc</x></r>\n";

// The constructor writes every input into a temporary directory of the test's own: a valid
// document, a malformed one, an encrypted one and two key files. Only missing.xml, named by the
// failure cases, is left unwritten.
class XPathCommandTest : public ::testing::Test {
protected:
    XPathCommandTest() {
        writeFile(items(), kItems);
        writeFile(m_dir.file("broken.xml"), "<r><item></r>");
        writeFile(m_dir.file("enc.xml"), kEncryptedProject);
        // The key file holds the 16 raw bytes, whereas the environment variable used below gives
        // its key as hexadecimal text.
        writeFile(m_dir.file("key.bin"), std::string(reinterpret_cast<const char *>(kFixtureKey), 16));
        // This key has the same length as the right one, so the failure it causes comes from its
        // content and not from its size.
        writeFile(m_dir.file("wrong.bin"), std::string(16, 'w'));
    }
    std::string items() const { return m_dir.file("items.xml"); }
    std::string file(const char *name) const { return m_dir.file(name); }

    TempDir m_dir;
};

TEST_F(XPathCommandTest, PrintsTheValuesAsked) {
    // Each expression ends its own output line, even when its nodes are joined: //item and /r/n
    // with a comma give "a,bb,ccc" and then "12.9". An empty node set still prints its newline.
    // With --number, text that is no number prints NaN, while --integer cuts 12.9 to 12.
    struct Case {
        const char *name;
        std::vector<std::string> arguments;
        std::string out;
    } cases[] = {
        {"a count", {"xpath", items(), "count(//item)"}, "3\n"},
        {"a number as XPath writes it", {"xpath", items(), "/r/n", "sum(//n) * 2"}, "12.9\n25.8\n"},
        {"a string", {"xpath", items(), "string(/r/x)", "concat(/r/x, '!')"}, "abc\nabc!\n"},
        {"truncated", {"xpath", items(), "--integer", "/r/n"}, "12\n"},
        {"the number value", {"xpath", items(), "--number", "/r/n", "/r/x", "count(//item)"}, "12.9\nNaN\n3\n"},
        {"several on the held file",
         {"xpath", items(), "count(//item)", "/r/n", "string-length(/r/x)"},
         "3\n12.9\n3\n"},
        {"joined with a separator", {"xpath", items(), "--separator", ";", "//item"}, "a;bb;ccc\n"},
        {"joined by a separator of two", {"xpath", items(), "--separator", ", ", "//item"}, "a, bb, ccc\n"},
        {"joined one a line", {"xpath", "--strings", items(), "//item"}, "a\nbb\nccc\n"},
        {"joined, several", {"xpath", items(), "--separator", ",", "//item", "/r/n"}, "a,bb,ccc\n12.9\n"},
        {"empty node set", {"xpath", items(), "--separator", ",", "//none"}, "\n"},
        {"string, trimmed", {"xpath", items(), "--string", "/r/s", "/r/e"}, "abcdef\n\xC3\xA9t\xC3\xA9\n"},
        {"string in UTF-8 with a language",
         {"--lang", "fr", "xpath", items(), "--string", "/r/e"},
         "\xC3\xA9t\xC3\xA9\n"},
        {"string in the host code page",
         {"--lang", "fr", "xpath", items(), "--string", "--host-codepage", "/r/e"},
         "\xE9t\xE9\n"},
        {"key from a file",
         {"xpath", file("enc.xml"), "--key-file", file("key.bin"), "/projet/secret/montant"},
         "42\n"},
        {"key from the environment, string",
         {"xpath", file("enc.xml"), "--key-env", "ORVANE_TEST_KEY", "--string", "/projet/secret/montant"},
         "42\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The variable is set for every row though only the last one reads it. Its 32 hexadecimal
        // digits make 16 bytes, the length of key.bin, and both keys must yield 42.
        CommandResult result = runTool(c.arguments, "", "", {"ORVANE_TEST_KEY=30313233343536373839616263646566"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // The comparison is by bytes because the host code page row expects single bytes that are
        // not valid UTF-8.
        EXPECT_BYTES_EQ(c.out, result.out);
    }
}

TEST_F(XPathCommandTest, FailuresExitWithOne) {
    // A failing expression does not stop the others: in "1", "/r/x", "count(//item)" the middle
    // one is reported, 1 and 3 are still printed, and the exit code is 1. Where the file itself
    // cannot be used, the expressions are constants, so nothing but the file can be at fault.
    struct Case {
        const char *name;
        std::vector<std::string> arguments;
        std::string out, error;
    } cases[] = {
        {"missing file", {"xpath", file("missing.xml"), "count(//item)"}, "", "cannot read"},
        {"missing file, several", {"xpath", file("missing.xml"), "1", "2"}, "", "cannot read"},
        {"malformed file", {"xpath", file("broken.xml"), "1", "2"}, "", "cannot open"},
        {"not a number", {"xpath", items(), "--integer", "/r/x"}, "", "cannot read /r/x from"},
        {"one of several fails",
         {"xpath", items(), "--integer", "1", "/r/x", "count(//item)"},
         "1\n3\n",
         "cannot read /r/x from"},
        {"not a node set", {"xpath", items(), "--strings", "count(//item)"}, "", "it does not select nodes"},
        {"syntax error", {"xpath", items(), "--string", "/r/s["}, "", "is not a valid XPath expression"},
        {"wrong key", {"xpath", file("enc.xml"), "--key-file", file("wrong.bin"), "1"}, "", "cannot open"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CommandResult result = runTool(c.arguments);
        EXPECT_EQ(result.exitCode, 1);
        // Standard output is checked too, so that a failure never leaves a partial or made-up
        // value there.
        EXPECT_BYTES_EQ(c.out, result.out);
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    }
}

TEST_F(XPathCommandTest, BadUsageExitsWithTwo) {
    // Besides missing or unknown arguments, the rows hold options that exclude each other or need
    // another: two output kinds, two key sources, a host code page without a language or for a
    // number, and joined values from an encrypted file.
    struct Case {
        const char *name;
        std::vector<std::string> arguments;
    } cases[] = {
        {"nothing", {"xpath"}},
        {"no expression", {"xpath", items()}},
        {"unknown option", {"xpath", items(), "--nope", "1"}},
        {"separator without value", {"xpath", items(), "1", "--separator"}},
        {"string and strings", {"xpath", items(), "--string", "--strings", "1"}},
        {"number and json", {"xpath", items(), "--number", "--json", "1"}},
        {"host code page without a language", {"xpath", items(), "--host-codepage", "1"}},
        {"host code page of a number", {"--lang", "fr", "xpath", items(), "--host-codepage", "--number", "1"}},
        {"joined values with a key", {"xpath", file("enc.xml"), "--key-file", file("key.bin"), "--strings", "//a"}},
        {"two keys", {"xpath", file("enc.xml"), "--key-file", file("key.bin"), "--key-env", "X", "1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CommandResult result = runTool(c.arguments);
        EXPECT_EQ(result.exitCode, 2);
        // Nothing may be printed as a result, even where the file and expression are valid,
        // because the command line is refused as a whole.
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("usage: orvane xpath"), std::string::npos) << result.err;
    }
}

TEST_F(XPathCommandTest, HelpNamesTheOptions) {
    CommandResult result = runTool({"xpath", "--help"});
    EXPECT_EQ(result.exitCode, 0);
    // Each option is only searched for by name, so the help can be reworded or reordered without
    // breaking this test.
    for (const char *option : {"--strings", "--separator", "--string", "--number", "--integer", "--json",
                               "--host-codepage", "--key-file", "--key-env"})
        EXPECT_NE(result.out.find(option), std::string::npos) << option;
}

}  // namespace
