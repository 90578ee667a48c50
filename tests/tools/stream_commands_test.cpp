// orvane translate and orvane modify, run as a user runs them.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::test {
namespace {

const char kDictionary[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<xliff version=\"1.2\"><file source-language=\"en\" target-language=\"fr\" datatype=\"plaintext\" "
    "original=\"cmd\"><body>\n"
    "<trans-unit id=\"P12\"><source>Hello</source><target>Bonjour</target></trans-unit>\n"
    "</body></file></xliff>\n";

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

class StreamCommands : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(m_install.file("cmd.xlf"), kDictionary);
        // By its path: a sanitizer's dlopen interceptor does not see the library's RUNPATH.
        m_install.writeIni("[GENERAL]\nTHESAU_LIBRARY=./lexiconLib.so\n");
    }
    CommandResult run(std::vector<std::string> arguments, bool french = true) {
        std::vector<std::string> globals = {"--install", m_install.path()};
        if (french) globals.insert(globals.end(), {"--lang", "fr", "--dict", m_install.file("cmd.xlf")});
        arguments.insert(arguments.begin(), globals.begin(), globals.end());
        return runTool(arguments, std::string(), m_install.path());
    }
    std::string file(const std::string &name) const { return m_install.file(name); }
    TempInstall m_install;
};

TEST_F(StreamCommands, TranslateWritesTheTranslatedCopy) {
    writeFile(file("in.xml"), "<r a=\"@P12\">@P12</r>");
    CommandResult result = run({"translate", file("in.xml"), file("out.xml")});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_BYTES_EQ(kDecl + "<r a=\"Bonjour\">Bonjour</r>", readFile(file("out.xml")));
}

TEST_F(StreamCommands, TranslateFailuresAndUsage) {
    writeFile(file("bad.xml"), "<r>");
    writeFile(file("in.xml"), "<r/>");
    struct Case {
        const char *name;
        std::vector<std::string> arguments;
        int exitCode;
        std::string message;  // part of standard error
    } cases[] = {
        {"not well-formed", {"translate", file("bad.xml"), file("out.xml")}, 1, "22824"},
        {"missing input", {"translate", file("none.xml"), file("out.xml")}, 1, "none.xml does not exist"},
        {"output directory missing", {"translate", file("in.xml"), file("no/out.xml")}, 1, "22837"},
        {"one file only", {"translate", file("in.xml")}, 2, "usage: orvane translate IN OUT"},
        {"three files", {"translate", "a", "b", "c"}, 2, "needs an input file and an output file"},
        {"unknown option", {"translate", "--fast", file("in.xml")}, 2, "unknown option --fast"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CommandResult result = run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    CommandResult help = run({"translate", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("usage: orvane"), std::string::npos);
}

TEST_F(StreamCommands, ModifyAppliesRecordsFromTheCommandLineAndAList) {
    const std::string original = "<r><a n=\"1\">old</a></r>";
    writeFile(file("list.txt"), "# values for the test\n\n--attr r/a/n=2\n--create --text r/c=from list\r\n");
    struct Case {
        const char *name;
        std::vector<std::string> arguments;  // after "modify FILE"
        bool french;
        std::string expected;
    } cases[] = {
        {"text and attribute",
         {"--text", "r/a=new", "--attr", "r/a/n=say \"x\""},
         true,
         kDecl + "<r><a n=\"say &quot;x&quot;\">new</a></r>"},
        {"creation for the next record only",
         {"--create", "--text", "r/b=made", "--text", "r/d=not made"},
         true,
         kDecl + "<r><a n=\"1\">old</a><b>made</b></r>"},
        {"records from a list",
         {"--records", file("list.txt")},
         true,
         kDecl + "<r><a n=\"2\">old</a><c>from list</c></r>"},
        {"no language given",
         {"--text", "r/a=\xC3\xA9t\xC3\xA9"},
         false,
         kDecl + "<r><a n=\"1\">\xC3\xA9t\xC3\xA9</a></r>"},
        {"values in the host code page",
         {"--convert", "--text", "r/a=\xE9t\xE9"},
         true,
         kDecl + "<r><a n=\"1\">\xC3\xA9t\xC3\xA9</a></r>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(file("in.xml"), original);
        std::vector<std::string> arguments = {"modify", file("in.xml")};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        CommandResult result = run(arguments, c.french);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_BYTES_EQ(c.expected, readFile(file("in.xml")));
    }
    writeFile(file("in.xml"), original);
    CommandResult result = run({"modify", file("in.xml"), "-o", file("out.xml"), "--text", "r/a=new"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(file("in.xml")), original);
    EXPECT_BYTES_EQ(kDecl + "<r><a n=\"1\">new</a></r>", readFile(file("out.xml")));
}

TEST_F(StreamCommands, ModifyRefusesInvalidRecordsNamingThem) {
    const std::string original = "<r><a>old</a></r>";
    writeFile(file("in.xml"), original);
    writeFile(file("bad-kind.txt"), "--text r/a=1\n--value r/a=2\n");
    writeFile(file("bad-form.txt"), "# ok\n--attr r/a/n=1\n--text r/a\n");
    writeFile(file("bad-attr.txt"), "--create --attr n=1\n");
    struct Case {
        const char *name;
        std::vector<std::string> arguments;
        int exitCode;
        std::string message;
    } cases[] = {
        {"no equal sign", {"--text", "r/a"}, 2, "a record is PATH=VALUE: r/a"},
        {"empty path", {"--text", "=v"}, 2, "a record is PATH=VALUE"},
        {"path too long", {"--text", "r/" + std::string(126, 'p') + "=v"}, 2, "longer than 127 bytes"},
        {"value too long", {"--text", "r/a=" + std::string(1024, 'v')}, 2, "longer than 1023 bytes"},
        {"attribute without element", {"--attr", "n=1"}, 2, "ELEMENT/.../NAME: n"},
        {"create with no record after it", {"--text", "r/a=1", "--create"}, 2, "--create is followed by no record"},
        {"no record", {}, 2, "needs at least one record"},
        {"record without value", {"--text"}, 2, "--text needs a value"},
        {"unknown kind in a list", {"--records", file("bad-kind.txt")}, 2, file("bad-kind.txt") + ":2: expected"},
        {"bad record in a list",
         {"--records", file("bad-form.txt")},
         2,
         file("bad-form.txt") + ":3: a record is PATH=VALUE: r/a"},
        {"bad attribute in a list", {"--records", file("bad-attr.txt")}, 2, file("bad-attr.txt") + ":1: an attribute"},
        {"missing list", {"--records", file("none.txt")}, 2, "cannot read " + file("none.txt")},
        {"two files", {"other.xml", "--text", "r/a=1"}, 2, "only one file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {"modify", file("in.xml")};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        CommandResult result = run(arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(readFile(file("in.xml")), original);
    }
}

TEST_F(StreamCommands, ModifyFailuresKeepTheFile) {
    writeFile(file("bad.xml"), "<r>");
    CommandResult bad = run({"modify", file("bad.xml"), "--text", "r=1"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("is unchanged"), std::string::npos) << bad.err;
    EXPECT_EQ(readFile(file("bad.xml")), "<r>");
    CommandResult missing = run({"modify", file("none.xml"), "--text", "r=1"});
    EXPECT_EQ(missing.exitCode, 1);
    CommandResult help = run({"modify", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--records LIST"), std::string::npos);
}

}  // namespace
}  // namespace orvane::test
