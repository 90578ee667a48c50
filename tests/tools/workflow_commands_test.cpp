// orvane formats and orvane project, run as a user runs them.
#include "../api/WorkflowFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

namespace orvane::test {
namespace {

// Each test gets its own temporary install, holding a French dictionary, four templates and two
// source files, and starts the tool on it through run(). The expected listings and error texts
// depend on exactly this set of templates, so adding or renumbering one here changes what several
// tests must expect.
class WorkflowCommands : public ::testing::Test {
protected:
    void SetUp() override {
        m_install.writeIni(iniWith());
        writeFile(m_install.file("fr.xlf"), dictionary("fr", {{"P1", "Rapport"}}));
        // The version is written 1.0 here but 1 in project.xml, and format 1 is still expected for
        // that source, so versions have to match by value and not by spelling. The relative image
        // reference gives the project test a side file to look for next to its output.
        m_install.addModele("report.xsl", modeleXsl(10, "1.0", 1,
                                                    "<h1><xsl:value-of select='/Projet/t'/></h1>"
                                                    "<img src='logo.png'/>",
                                                    "html"));
        // The $mode value lands in the output text, which is how the --expert run can be checked:
        // it expects "(Expert)" after the title.
        m_install.addModele(
            "summary.xsl",
            modeleXsl(10, "1", 2, "<xsl:value-of select='/Projet/t'/> (<xsl:value-of select='$mode'/>)"));
        // This has the type, version and format of summary.xsl. The listing expects summary.xsl
        // alone for format 2, so the template whose name sorts later has to be dropped.
        m_install.addModele("zcopy.xsl", modeleXsl(10, "1", 2, "duplicate"));
        // Format 3 exists only for type 11. That makes it the right answer for bare.xml when it is
        // given type 11, and a format that project.xml, of type 10, must be refused.
        m_install.addModele("other.xsl", modeleXsl(11, "1", 3, "other type"));
        writeFile(m_install.modelesDir() + "logo.png", "png");
        writeFile(file("project.xml"), sourceXml(10, "1", "<t>@P1</t>"));
        // With no type or version in the source, the command line has to supply both.
        writeFile(file("bare.xml"), "<Projet><t>@P1</t></Projet>");
    }
    CommandResult run(std::vector<std::string> arguments) {
        // The global options go in front of the subcommand, so a test passes only the command and
        // its own arguments. With this language and dictionary, the code @P1 comes out as
        // "Rapport".
        std::vector<std::string> globals = {"--install", m_install.path(), "--lang", "fr", "--dict", file("fr.xlf")};
        arguments.insert(arguments.begin(), globals.begin(), globals.end());
        // The failure cases name project.xml and broken.xml without a folder, so they count on the
        // tool running inside the install directory.
        return runTool(arguments, std::string(), m_install.path());
    }
    std::string file(const std::string &name) const { return m_install.file(name); }
    TempInstall m_install;
};

TEST_F(WorkflowCommands, FormatsListsEachFormatWithItsTemplate) {
    CommandResult result = run({"formats", file("project.xml")});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The whole output is compared, which also proves that zcopy.xsl and the template of type 11
    // are not listed.
    EXPECT_EQ(result.out, file("project.xml") + ": type 10, 2 formats\n  1    report.xsl\n  2    summary.xsl\n");

    // The options take the place of the header that bare.xml lacks. Type 11 matches a single
    // template, so this run also covers the singular "1 format".
    result = run({"formats", file("bare.xml"), "--version", "1", "--type", "11"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, file("bare.xml") + ": type 11, 1 format\n  3    other.xsl\n");
}

TEST_F(WorkflowCommands, ProjectRunsTheWholeRoad) {
    // The output folder does not exist yet and the tool must not create it. The same command
    // succeeds once the folder is there, which shows that the missing folder was the only
    // obstacle.
    CommandResult result = run({"project", file("project.xml"), "--format", "1", "-o", file("out/report.html")});
    EXPECT_NE(result.exitCode, 0) << "no such folder";
    std::filesystem::create_directory(file("out"));
    result = run({"project", file("project.xml"), "--format", "1", "-o", file("out/report.html")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, file("out/report.html") + ": format 1 from report.xsl\n");
    // Finding the translated title inside the h1 shows that the dictionary was applied before or
    // during the transformation, since the source holds only @P1.
    EXPECT_NE(readFile(file("out/report.html")).find("<h1>Rapport</h1>"), std::string::npos);
    // The image the page refers to must be copied beside the result, or the relative link in the
    // HTML would lead nowhere.
    EXPECT_EQ(readFile(file("out/logo.png")), "png");

    result = run({"project", file("project.xml"), "--format", "2", "--expert", "-o", file("summary.txt")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(file("summary.txt")), "Rapport (Expert)");
}

// Exit code 2 stands for a wrong command line and 1 for work that failed. The rows with code 2
// name x.xml, which is never created, so the arguments have to be judged before any file is
// opened.
TEST_F(WorkflowCommands, FailuresAndBadUsage) {
    struct Case {
        const char *name;
        std::vector<std::string> arguments;
        int exitCode;
        const char *error;
    } cases[] = {
        {"no source", {"formats"}, 2, "needs one source file"},
        {"version without type", {"formats", "x.xml", "--version", "1"}, 2, "--version and --type go together"},
        {"type not a number", {"formats", "x.xml", "--version", "1", "--type", "ten"}, 2, "--type needs a number"},
        {"unknown option", {"formats", "x.xml", "--fast"}, 2, "unknown option --fast"},
        {"no format", {"project", "x.xml", "-o", "out"}, 2, "needs --format N"},
        {"format not a number", {"project", "x.xml", "--format", "html", "-o", "out"}, 2, "--format needs"},
        {"no target", {"project", "x.xml", "--format", "1"}, 2, "needs -o TARGET"},
        {"source not well-formed", {"formats", "broken.xml"}, 1, "broken.xml is not well-formed XML (line 1"},
        {"a format the source has not", {"project", "project.xml", "--format", "3", "-o", "o.txt"}, 1, "22834"},
        {"the target is the source", {"project", "project.xml", "--format", "2", "-o", "project.xml"}, 1, "22820"},
    };
    // The root element is never closed, so parsing fails while the file itself can be read.
    writeFile(file("broken.xml"), "<Projet>");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CommandResult result = run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    }
    // The last case asks for the source as its own target. The check comes after the loop to prove
    // that the refusal left project.xml byte for byte as SetUp wrote it.
    EXPECT_EQ(readFile(file("project.xml")), sourceXml(10, "1", "<t>@P1</t>"));
}

// The catalogue as the command reads it from the templates themselves, to
// say why a data file finds no format: each header value as the XPath reads
// of the template's tree give it, and every reason a template is left out.
TEST_F(WorkflowCommands, TheCatalogueIsReadFromEachTemplatesHeader) {
    // A separate install keeps the fixture's four templates out of the catalogue, whose full text
    // is compared below.
    TempInstall install;
    install.writeIni(iniWith());
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xsl:stylesheet version=\"1.0\" "
                             "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n<xsl:output method=\"text\"/>\n";
    const std::string tail = "<xsl:template match=\"/\">x</xsl:template>\n</xsl:stylesheet>\n";
    auto infos = [](const std::string &inside) {
        return "<i><XML_InfosGenerales>" + inside + "</XML_InfosGenerales></i>\n";
    };
    // The rows vary how a value is written. The type is read with its nested elements, so
    // 1<b>0</b> gives 10, but the version is only the first text node: 1.<!-- x -->5 gives "1."
    // and a blank node before <x/> gives none. In t11.xsl the type comes from the first header and
    // the format and version from the second. The undeclared prefix in t09.xsl hides its header.
    const struct {
        const char *name;
        std::string text;
    } templates[] = {
        {"t01.xsl",
         head + infos("<formatSortie>1</formatSortie><typeFichier>10</typeFichier><version>1</version>") + tail},
        {"t02.xsl", head +
                        infos("<formatSortie> 3\n</formatSortie><typeFichier>1<b>0</b></typeFichier>"
                              "<version><![CDATA[2.0]]></version>") +
                        tail},
        {"t03.xsl", head +
                        infos("<formatSortie>4</formatSortie><typeFichier>10</typeFichier>"
                              "<version>1.<!-- x -->5</version>") +
                        tail},
        {"t04.xsl", head + "<i><XML_InfosGenerales><formatSortie>5</formatSortie>\n"},
        {"t05.xsl",
         head + infos("<formatSortie>x</formatSortie><typeFichier>10</typeFichier><version>1</version>") + tail},
        {"t06.xsl",
         head + infos("<formatSortie>6</formatSortie><typeFichier>0</typeFichier><version>1</version>") + tail},
        {"t07.xsl",
         head + infos("<formatSortie>1</formatSortie><typeFichier>10</typeFichier><version>1.0</version>") + tail},
        {"t08.xsl", "<!DOCTYPE xsl:stylesheet [<!ENTITY v \"3\">]>\n<xsl:stylesheet version=\"1.0\" "
                    "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n" +
                        infos("<formatSortie>8</formatSortie><typeFichier>10</typeFichier><version>&v;</version>") +
                        tail},
        {"t09.xsl", head +
                        "<i><p:XML_InfosGenerales><formatSortie>9</formatSortie><typeFichier>10</typeFichier>"
                        "<version>1</version></p:XML_InfosGenerales></i>\n" +
                        tail},
        {"t10.xsl",
         head + infos("<formatSortie>10</formatSortie><typeFichier>10</typeFichier><version>\n<x/>2</version>") + tail},
        {"t11.xsl", head + infos("<typeFichier>11</typeFichier>") +
                        infos("<formatSortie>11</formatSortie><typeFichier>12</typeFichier><version>1</version>") +
                        tail},
        {"t12.xsl", head +
                        infos("<formatSortie>12</formatSortie><typeFichier>10</typeFichier><version> 1.2 </version>"
                              "<version>9</version>") +
                        tail},
    };
    for (const auto &t : templates) install.addModele(t.name, t.text);
    // No template has type 99, so the lookup must fail and print the whole catalogue as its
    // explanation.
    writeFile(install.file("t99.xml"), sourceXml(99, "1"));
    CommandResult result =
        runTool({"--install", install.path(), "formats", install.file("t99.xml")}, std::string(), install.path());
    EXPECT_EQ(1, result.exitCode);
    // Everything on the error stream is compared, so order counts: the language warning, the
    // templates kept, then those left out with their reasons. t07.xsl is a duplicate of t01.xsl
    // because its version 1.0 equals 1.
    EXPECT_EQ(
        "orvane: warning: no language is set: formats keeps every translation code as it is; give --lang ID\n"
        "orvane: cannot open " +
            install.file("t99.xml") + ": no template is of the type 99 of " + install.file("t99.xml") +
            " (version 1): the catalogue holds t01.xsl (type 10, version 1, format 1), "
            "t02.xsl (type 10, version 2.0, format 3), t03.xsl (type 10, version 1., format 4), t08.xsl (type 10, "
            "version 3, format 8), t10.xsl (type 10, version none, format 10), t11.xsl (type 11, version 1, "
            "format 11), t12.xsl (type 10, version 1.2, format 12); left out: t04.xsl (not well-formed XML (line "
            "5, column 1: Premature end of data in tag XML_InfosGenerales line 4)), t05.xsl (its XML_InfosGenerales "
            "header has no "
            "numeric formatSortie), t06.xsl (its typeFichier is 0), t07.xsl (the same format, type and version as "
            "t01.xsl), t09.xsl (its XML_InfosGenerales header has no numeric formatSortie); add a template of "
            "that type and version to " +
            install.path() + "/Modeles/ [22827: Aucun format cible possible.]\n",
        result.err);
}

TEST_F(WorkflowCommands, HelpDescribesTheCommands) {
    for (const char *command : {"formats", "project"}) {
        SCOPED_TRACE(command);
        CommandResult result = runTool({command, "--help"});
        EXPECT_EQ(result.exitCode, 0);
        // Searching backwards from position 0 can match only at the very start, so this tests that
        // the help begins with the usage line.
        EXPECT_EQ(result.out.rfind(std::string("usage: orvane"), 0), 0u) << result.out;
    }
}

}  // namespace
}  // namespace orvane::test
