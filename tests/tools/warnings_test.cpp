// The warnings about runs that did their job but achieved less than asked:
// no language, a dictionary for another language, codes left untranslated,
// records that match nothing. Exit 0, or 1 with --strict.
#include "ToolRunner.h"

namespace orvane::test {
namespace {

class Warnings : public ToolTest {
protected:
    Warnings() {
        write("fr.xlf", dictionary("fr", {{"P1", "Bonjour"}}));
        write("de.xlf", dictionary20("de", {{"P1", "Hallo"}}));
        write("de-DE.xlf", dictionary20("de-DE", {{"P1", "Hallo"}}));
        write("in.xml", "<r a=\"@P1\">@P1</r>");
        write("gaps.xml", "<r a=\"@P1\"><t>@P7 and @T2.</t><u>@P7</u><v>x @P8</v></r>");
        write("recipe.xml", "<Recipe><Name>Tart</Name><Step n=\"1\"/></Recipe>");
        // A template whose own code has no translation, in a text and an
        // attribute, and one that shows nothing of the codes.
        m_install.addModele("report.xsl", modeleXsl(10, "1", 1,
                                                    "<p title=\"@T5\"><xsl:value-of select=\"/Projet/t\"/></p>"
                                                    "<p>@T5 footer</p>",
                                                    "html"));
        m_install.addModele("plain.xsl", modeleXsl(10, "1", 2, "<xsl:value-of select=\"/Projet/t\"/>!"));
        write("src.xml", sourceXml(10, "1", "<t>@P1</t><u>@P7 and @P8</u>"));
        write("clean.xml", sourceXml(10, "1", "<t>@P1</t>"));
    }
};

TEST_F(Warnings, EachQuietNoOpIsNamed) {
    const struct {
        const char *name;
        std::vector<std::string> arguments;
        std::vector<std::string> warnings;  // the whole standard error, one a line
    } cases[] = {
        {"no language for a command that translates",
         {"translate", "in.xml", "out.xml"},
         {"orvane: warning: no language is set: translate keeps every translation code as it is; give --lang ID"}},
        {"a dictionary of another language",
         {"--lang", "fr", "--dict", "fr.xlf", "--dict", "de.xlf", "translate", "in.xml", "out.xml"},
         {"orvane: warning: the dictionary de.xlf is for de, which is neither the language nor a backup language "
          "(fr): none of its units is used"}},
        {"a dictionary of a backup language",
         {"--lang", "fr", "--backup", "de", "--dict", "de.xlf", "translate", "in.xml", "out.xml"},
         {}},
        {"a regional dictionary serves its language",
         {"--lang", "de", "--dict", "de-DE.xlf", "translate", "in.xml", "out.xml", "--quiet"},
         {}},
        {"codes left untranslated, the first few named",
         {"--lang", "fr", "--dict", "fr.xlf", "translate", "gaps.xml", "out.xml"},
         {"orvane: warning: gaps.xml: 2 codes (3 uses) have no translation in fr: P7, T2"}},
        {"codes a projection left, from the data file and from its template",
         {"--lang", "fr", "--dict", "fr.xlf", "project", "src.xml", "--format", "1", "-o", "out.html"},
         {"orvane: warning: src.xml: 3 codes (4 uses) have no translation in fr: P7, P8, T5"}},
        {"codes a projection left, from its template alone",
         {"--lang", "fr", "--dict", "fr.xlf", "project", "clean.xml", "--format", "1", "-o", "out.html"},
         {"orvane: warning: clean.xml: 1 code (2 uses) has no translation in fr: T5"}},
        {"untranslated codes a projection does not show",
         {"--lang", "fr", "--dict", "fr.xlf", "project", "src.xml", "--format", "2", "-o", "out.txt"},
         {}},
        {"records that match nothing",
         {"modify", "recipe.xml", "-o", "out.xml", "--text", "Recipe/Nmae=x", "--text", "/Recipe/Name=y", "--attr",
          "Recipe/Step/m=2", "--create", "--text", "Recipe/Added=z"},
         {"orvane: warning: the record --text Recipe/Nmae=x matches nothing in recipe.xml (did you mean Recipe/Name?)",
          "orvane: warning: the record --text /Recipe/Name=y matches nothing in recipe.xml (paths begin with the root "
          "element's name, without a leading /: Recipe/Name)",
          "orvane: warning: the record --attr Recipe/Step/m=2 matches nothing in recipe.xml (did you mean "
          "Recipe/Step/n?)"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CommandResult result = run(c.arguments);
        EXPECT_EQ(0, result.exitCode) << result.err;
        std::string expected;
        for (const std::string &line : c.warnings) expected += line + "\n";
        // A de-DE dictionary is the lexicon's to serve; here only the absence
        // of a warning about its language is pinned.
        if (std::string(c.name) == "a regional dictionary serves its language") {
            EXPECT_EQ(std::string::npos, result.err.find("is for de-DE")) << result.err;
            continue;
        }
        EXPECT_EQ(expected, result.err);

        std::vector<std::string> strict = c.arguments;
        strict.push_back("--strict");
        CommandResult refused = run(strict);
        EXPECT_EQ(c.warnings.empty() ? 0 : 1, refused.exitCode) << refused.err;
    }
}

// A record matches when the file has an element (or an attribute) at its
// path, wherever in the file it is; the closest path is offered otherwise.
TEST_F(Warnings, RecordsAreMatchedAgainstTheWholeFile) {
    write("ns.xml", "<p:Doc xmlns:p=\"urn:x\"><p:Item id=\"1\">a</p:Item><Other a=\"1\"/></p:Doc>");
    std::string late = "<r>";
    for (int i = 0; i < 2000; ++i) late += "<a/>";
    write("late.xml", late + "<z k=\"1\">last</z></r>");
    write("deep.xml", "<r><a><a/></a><b x=\"1\"/></r>");
    write("bad.xml", "<r><a>1</a></r><junk");
    const std::string malformed = "orvane: cannot modify bad.xml into out.xml: bad.xml is not well-formed XML (line 1, "
                                  "column 16: Extra content at the end of the document); correct it and run again; "
                                  "bad.xml is unchanged [ORVANE_FileModificationsEx answered 0]";
    const struct {
        const char *name;
        std::vector<std::string> records;  // after "modify FILE -o out.xml"
        int exitCode;
        std::vector<std::string> lines;  // the whole standard error, one a line
    } cases[] = {
        {"prefixed names, attributes, and creation one level down",
         {"ns.xml", "--text", "p:Doc/p:Item=1", "--attr", "p:Doc/Other/a=2", "--attr", "p:Doc/p:Item/ident=3",
          "--create", "--text", "p:Doc/Other/New=1", "--create", "--attr", "p:Doc/Missing/x=1", "--attr",
          "p:Doc/xmlns:p=urn:y"},
         0,
         {"orvane: warning: the record --attr p:Doc/p:Item/ident=3 matches nothing in ns.xml (did you mean "
          "p:Doc/p:Item/id?)",
          "orvane: warning: the record --attr p:Doc/xmlns:p=urn:y matches nothing in ns.xml"}},
        {"a match at the end of the file", {"late.xml", "--text", "r/z=1", "--attr", "r/z/k=2"}, 0, {}},
        {"a miss at the end of the file",
         {"late.xml", "--text", "r/z=1", "--text", "r/y=1"},
         0,
         {"orvane: warning: the record --text r/y=1 matches nothing in late.xml (did you mean r/a?)"}},
        {"names repeated down a path, and creation below a missing element",
         {"deep.xml", "--text", "r/a/a=1", "--text", "r/a/a/a=2", "--attr", "r/b/x=2", "--attr", "r/a/x=3", "--text",
          "x/a=1", "--create", "--text", "r/a/a/n=1", "--create", "--text", "r/q/n=1"},
         0,
         {"orvane: warning: the record --text r/a/a/a=2 matches nothing in deep.xml (did you mean r/a/a?)",
          "orvane: warning: the record --attr r/a/x=3 matches nothing in deep.xml (did you mean r/b/x?)",
          "orvane: warning: the record --text x/a=1 matches nothing in deep.xml (did you mean r/a?)",
          "orvane: warning: the record --text r/q/n=1 matches nothing in deep.xml (did you mean r/a/a?)"}},
        {"a file that does not parse after the records' element", {"bad.xml", "--text", "r/a=2"}, 1, {malformed}},
        {"a file that does not parse, and a record that matches nothing",
         {"bad.xml", "--text", "r/b=2"},
         1,
         {malformed}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {"modify", "-o", "out.xml"};
        arguments.insert(arguments.end(), c.records.begin(), c.records.end());
        CommandResult result = run(arguments);
        EXPECT_EQ(c.exitCode, result.exitCode) << result.err;
        std::string expected;
        for (const std::string &line : c.lines) expected += line + "\n";
        EXPECT_EQ(expected, result.err);
    }
}

TEST_F(Warnings, StrictLeavesAFileWhoseRecordsMatchNothingUnchanged) {
    const std::string original = readFile(file("recipe.xml"));
    CommandResult result = run({"modify", "recipe.xml", "--text", "Recipe/Nmae=x", "--strict"});
    EXPECT_EQ(1, result.exitCode);
    EXPECT_NE(std::string::npos, result.err.find("recipe.xml is unchanged: a record matches nothing (--strict)"))
        << result.err;
    EXPECT_EQ(original, readFile(file("recipe.xml")));
    CommandResult quiet = run({"modify", "recipe.xml", "--text", "Recipe/Nmae=x", "--quiet"});
    EXPECT_EQ(0, quiet.exitCode);
    EXPECT_EQ("", quiet.err);
}

}  // namespace
}  // namespace orvane::test
