// The command line itself: global options before or after the command,
// "-" for standard input and output, --version, and what --verbose,
// --quiet and --trace show on standard error.
#include "ToolRunner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace orvane::test {
namespace {

// The expected documents are compared byte for byte, so the carriage return and line feed after
// the declaration count. The sources written below have no declaration, so the command has to add
// this one itself.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

// GoogleTest builds a new fixture object for each TEST_F, so the constructor writes these inputs
// again before each test and one test's changes to them do not reach the next.
class CommandLine : public ToolTest {
protected:
    CommandLine() {
        write("fr.xlf", dictionary("fr", {{"P1", "Bonjour"}}));
        // P1 stands both in an attribute and in the text, so a translation that reached just one
        // of the two would fail the byte comparisons.
        write("in.xml", "<r a=\"@P1\">@P1</r>");
        // The 10 and "1" must match those given to sourceXml for project.xml, or the source would
        // not find this stylesheet. The 1 after them is the format that --format 1 asks for.
        m_install.addModele("report.xsl", modeleXsl(10, "1", 1, "<p><xsl:value-of select='/Projet/t'/></p>", "html"));
        write("project.xml", sourceXml(10, "1", "<t>@P1</t>"));
        // Text output with brackets around the value of /r makes the result exact: a source whose
        // /r is translated to Bonjour gives [Bonjour], with no declaration before it.
        write("summary.xsl", "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                             "<xsl:output method=\"text\"/><xsl:template match=\"/\">[<xsl:value-of select=\"/r\"/>]"
                             "</xsl:template></xsl:stylesheet>");
    }
};

// Each case gives the same options in another place and must produce the same bytes. The checks
// after the loop cover a command with options of its own, and an option that does not exist.
TEST_F(CommandLine, GlobalOptionsGoBeforeOrAfterTheCommand) {
    const std::string translated = kDecl + "<r a=\"Bonjour\">Bonjour</r>";
    const struct {
        const char *name;
        std::vector<std::string> arguments;
    } cases[] = {
        {"before", {"--lang", "fr", "--dict", "fr.xlf", "translate", "in.xml", "out.xml"}},
        {"after", {"translate", "in.xml", "out.xml", "--lang", "fr", "--dict", "fr.xlf"}},
        {"between the files", {"translate", "--lang", "fr", "in.xml", "--dict", "fr.xlf", "out.xml"}},
        {"some of each", {"--lang", "fr", "translate", "in.xml", "out.xml", "--dict", "fr.xlf", "--quiet"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases expect identical bytes, so a file left by the case before would let a run that
        // wrote nothing pass.
        std::remove(file("out.xml").c_str());
        CommandResult result = run(c.arguments);
        EXPECT_EQ(0, result.exitCode) << result.err;
        EXPECT_EQ("", result.err);
        EXPECT_BYTES_EQ(translated, readFile(file("out.xml")));
    }
    // Here the global options come after project's own --format and -o, so both kinds have to be
    // told apart in one list.
    CommandResult project =
        run({"project", "project.xml", "--format", "1", "-o", "out.html", "--lang", "fr", "--dict", "fr.xlf"});
    EXPECT_EQ(0, project.exitCode) << project.err;
    EXPECT_NE(std::string::npos, readFile(file("out.html")).find("<p>Bonjour</p>"));
    // --langue begins with the valid --lang, so this also shows that a longer name is not taken
    // for the shorter one. Wrong usage exits with 2, while a run that fails on its input exits
    // with 1, as bad.xml does further down.
    CommandResult unknown = run({"translate", "in.xml", "out.xml", "--langue", "fr"});
    EXPECT_EQ(2, unknown.exitCode);
    EXPECT_NE(std::string::npos, unknown.err.find("unknown option --langue")) << unknown.err;
}

TEST_F(CommandLine, DashReadsStandardInputAndWritesStandardOutput) {
    const std::string source = "<r a=\"@P1\">@P1</r>";
    const std::string translated = kDecl + "<r a=\"Bonjour\">Bonjour</r>";
    // Each case feeds input to the command and compares the whole of standard output, which must
    // be empty when the result goes to a file. The xpath and modify cases expect @P1 unchanged
    // although a dictionary is given, because those commands work on the source as it stands.
    const struct {
        const char *name;
        std::vector<std::string> arguments;
        std::string input;
        std::string out;      // standard output
        const char *written;  // a file that must hold `translated`, or null
    } cases[] = {
        {"translate from and to", {"translate", "-", "-"}, source, translated, nullptr},
        {"translate from", {"translate", "-", "out.xml"}, source, "", "out.xml"},
        {"translate to", {"translate", "in.xml", "-"}, "", translated, nullptr},
        {"a dictionary from",
         {"translate", "in.xml", "-", "--dict", "-"},
         dictionary("fr", {{"P1", "Bonjour"}}),
         translated,
         nullptr},
        {"xpath from", {"xpath", "-", "/r/@a"}, source, "@P1\n", nullptr},
        {"modify from, to standard output",
         {"modify", "-", "--attr", "r/a=x"},
         source,
         kDecl + "<r a=\"x\">@P1</r>",
         nullptr},
        {"project-file from and to", {"project-file", "-", "summary.xsl", "-o", "-"}, source, "[Bonjour]", nullptr},
        {"formats of",
         {"formats", "-"},
         sourceXml(10, "1", "<t>@P1</t>"),
         "standard input: type 10, 1 format\n  1    report.xsl\n",
         nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(file("out.xml").c_str());
        std::vector<std::string> arguments = {"--lang", "fr"};
        // The case that reads its dictionary from standard input must not get fr.xlf as well: the
        // file alone would translate P1, and the case would pass even if standard input were
        // ignored.
        if (std::string(c.name) != "a dictionary from") arguments.insert(arguments.end(), {"--dict", "fr.xlf"});
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        RunOptions options;
        options.input = c.input;
        CommandResult result = run(arguments, options);
        EXPECT_EQ(0, result.exitCode) << result.err;
        EXPECT_BYTES_EQ(c.out, result.out);
        if (c.written != nullptr) {
            EXPECT_BYTES_EQ(translated, readFile(file(c.written)));
        }
    }
    // A command that took the dash for an ordinary name would have created this file.
    EXPECT_FALSE(exists(file("-"))) << "no file named -";
}

TEST_F(CommandLine, AnOutputThatIsALinkIsWrittenThroughIt) {
    // Some exports delete their output before they write it: a link (or a
    // device node) must not be replaced by a file of their own.
    write("key.bin", readFile(sourceDir() + "/tests/operations/data/xmlsec1-key.bin"));
    write("enc.xml", readFile(sourceDir() + "/tests/operations/data/xmlsec1-encrypted.xml"));
    const struct {
        const char *name;
        std::vector<std::string> arguments;
    } cases[] = {
        {"translate", {"translate", "in.xml", "link.out"}},
        {"decrypt", {"decrypt", "enc.xml", "--key-file", "key.bin", "-o", "link.out"}},
        {"project", {"project", "project.xml", "--format", "1", "-o", "link.out"}},
        {"project-file with a key",
         {"project-file", "enc.xml", "summary.xsl", "--key-file", "key.bin", "-o", "link.out"}},
        {"modify", {"modify", "in.xml", "--text", "r=x", "-o", "link.out"}},
        {"extract", {"extract", "in.xml", "-o", "link.out"}},
        {"encrypt", {"encrypt", "in.xml", "--key-file", "key.bin", "--cipher", "aes256-cbc", "-o", "link.out"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // remove deletes the link itself and not what it points to, so both names have to go. A
        // link left behind would make symlink fail, and an old target.out would satisfy the last
        // check without any writing.
        std::remove(file("link.out").c_str());
        std::remove(file("target.out").c_str());
        // A relative target is resolved from the link's own folder, so it means the target.out
        // beside link.out. That file does not exist yet: the link dangles, and the command must
        // create the file through it.
        ASSERT_EQ(0, symlink("target.out", file("link.out").c_str()));
        std::vector<std::string> arguments = c.arguments;
        if (arguments.front() != "extract") arguments.insert(arguments.end(), {"--lang", "fr", "--dict", "fr.xlf"});
        CommandResult result = run(arguments);
        EXPECT_EQ(0, result.exitCode) << result.err;
        struct stat status;
        // lstat looks at the link itself. stat would follow it to target.out, and S_ISLNK would
        // then be false even for a link left in place.
        ASSERT_EQ(0, lstat(file("link.out").c_str(), &status));
        EXPECT_TRUE(S_ISLNK(status.st_mode));
        // The commands write different things, so the shared check is just that something arrived
        // at the far end of the link.
        EXPECT_NE("", readFile(file("target.out")));
    }
}

TEST_F(CommandLine, VersionNamesTheReleaseAndItsLibraries) {
    for (const char *asked : {"--version", "version"}) {
        SCOPED_TRACE(asked);
        CommandResult result = runCommand({asked});
        EXPECT_EQ(0, result.exitCode);
        // Comparing the position with 0 requires the output to begin with the release line, and
        // the libxml2 line to follow it directly.
        EXPECT_EQ(0u, result.out.find(std::string("orvane ") + ORVANE_VERSION_STRING + "\nlibxml2 ")) << result.out;
    }
    // After a command --version is that command's own option.
    CommandResult formats = run({"--lang", "fr", "formats", "project.xml", "--version", "1", "--type", "10"});
    EXPECT_EQ(0, formats.exitCode) << formats.err;
}

TEST_F(CommandLine, VerboseQuietAndTraceChooseWhatStandardErrorShows) {
    // The element is left open, so any command that parses this file fails.
    write("bad.xml", "<r>");
    // The trace of the library, switched on without an Orvane.ini here.
    CommandResult traced = run({"--trace", "--lang", "fr", "--dict", "fr.xlf", "translate", "in.xml", "out.xml"});
    EXPECT_EQ(0, traced.exitCode) << traced.err;
    EXPECT_NE(std::string::npos, traced.err.find("\nXML: --- ORVANE_Init ---")) << traced.err;
    EXPECT_NE(std::string::npos, traced.err.find("\nXML: --- ORVANE_ParseAndTranslate ---")) << traced.err;
    // The same command without --trace must leave standard error empty, which shows that the lines
    // found above came from that option.
    CommandResult plain = run({"--lang", "fr", "--dict", "fr.xlf", "translate", "in.xml", "out.xml"});
    EXPECT_EQ("", plain.err);
    // DEBUG=1 in ./Orvane.ini (here the installation's too) is the library's
    // own line of sight: the command shows it with --verbose only.
    m_install.writeIni(kTraceOn);
    CommandResult silent = run({"--lang", "fr", "--dict", "fr.xlf", "formats", "project.xml"});
    EXPECT_EQ(std::string::npos, silent.err.find("XML: ")) << silent.err;
    CommandResult shown = run({"--verbose", "--lang", "fr", "--dict", "fr.xlf", "formats", "project.xml"});
    EXPECT_NE(std::string::npos, shown.err.find("\nXML: --- OuvertureTraductionXML ---")) << shown.err;
    // This replaces the tracing ini, so the failures below are not run under kTraceOn.
    m_install.writeIni(iniWith());

    // libxml2's own lines only with --verbose; the failure line in every case.
    CommandResult quietFailure = run({"--lang", "fr", "xpath", "bad.xml", "1"});
    EXPECT_EQ(1, quietFailure.exitCode);
    EXPECT_EQ(std::string::npos, quietFailure.err.find("parser error")) << quietFailure.err;
    EXPECT_NE(std::string::npos, quietFailure.err.find("orvane: cannot open bad.xml")) << quietFailure.err;
    CommandResult verbose = run({"--verbose", "--lang", "fr", "xpath", "bad.xml", "1"});
    EXPECT_NE(std::string::npos, verbose.err.find("parser error")) << verbose.err;
    EXPECT_NE(std::string::npos, verbose.err.find("orvane: cannot open bad.xml")) << verbose.err;

    // --quiet: no warning, no informative line; errors stay.
    CommandResult quiet = run({"--quiet", "translate", "in.xml", "out.xml"});
    EXPECT_EQ(0, quiet.exitCode);
    EXPECT_EQ("", quiet.err);
    CommandResult projected =
        run({"--quiet", "--lang", "fr", "project", "project.xml", "--format", "1", "-o", "o.html"});
    EXPECT_EQ("", projected.out);
    // none.xml does not exist. The wording is left open; what counts is that --quiet does not
    // swallow the error.
    CommandResult failed = run({"--quiet", "translate", "none.xml", "out.xml"});
    EXPECT_NE("", failed.err);
}

// The private folder of a run is gone when it ends, whatever went in it: the
// library's ini, a copy of standard input, an output kept in memory's stead,
// the stylesheet of a decryption, a work folder of the library's with --trace.
TEST_F(CommandLine, APrivateFolderIsGoneWhenTheRunEnds) {
    // The cases share this folder as their TMPDIR, so whatever one run leaves also shows up in the
    // checks of the cases after it.
    const std::string tmp = file("tmp");
    ::mkdir(tmp.c_str(), 0700);
    // The key is 32 bytes long. in.xml holds nothing encrypted, and the two decryption cases are
    // still expected to exit with 0.
    write("key.bin", "0123456789abcdef0123456789abcdeX");
    const struct {
        const char *name;
        std::vector<std::string> arguments;
        std::string input;
    } cases[] = {
        {"the catalogue's ini", {"--lang", "fr", "--dict", "fr.xlf", "formats", "project.xml"}, ""},
        {"standard input and output", {"--lang", "fr", "--dict", "fr.xlf", "translate", "-", "-"}, "<r>@P1</r>"},
        {"the library's work folder for its trace", {"--trace", "--lang", "fr", "translate", "in.xml", "out.xml"}, ""},
        {"a decryption's stylesheet", {"--trace", "decrypt", "in.xml", "--key-file", "key.bin", "-o", "-"}, ""},
        {"a decryption in memory", {"xpath", "in.xml", "--key-file", "key.bin", "--json", "/r"}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions options;
        options.environment = {"TMPDIR=" + tmp};
        options.input = c.input;
        CommandResult result = run(c.arguments, options);
        EXPECT_EQ(0, result.exitCode) << result.err;
        // is_empty throws if the folder itself is missing, so a run has to remove what it made
        // inside TMPDIR but leave TMPDIR in place.
        EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "left in " << tmp;
    }
}

}  // namespace
}  // namespace orvane::test
