// orvane check on a project with known gaps: codes without a translation per
// language (after the backups), units nothing uses, files and dictionaries
// that do not parse; the exit code and --json.
#include "ToolRunner.h"

namespace orvane::test {
namespace {

// The project uses four codes: P1, P2 and T1 in survey.xml, P1 and P3 in report.xsl. Against them
// fr lacks P3 and T1 and has P99 to spare, de has all four, and en has only T1. The expected
// reports follow from this.
class Check : public ToolTest {
protected:
    Check() {
        // P2 stands in an attribute and the others in text, so both places must be searched.
        write("project/survey.xml", sourceXml(10, "1", "<t>@P1</t><u a=\"@P2\">@T1</u>"));
        write("project/report.xsl", modeleXsl(10, "1", 1, "<h1>@P1</h1><p>@P3</p>", "html"));
        write("fr.xlf", dictionary("fr", {{"P1", "Un"}, {"P2", "Deux"}, {"P99", "Jamais"}}));
        write("de.xlf", dictionary20("de", {{"P1", "Eins"}, {"P2", "Zwei"}, {"T1", "Ding"}, {"P3", "Drei"}}));
        write("en.xlf", dictionary("en", {{"T1", "Thing"}}));
        // The bare ampersand on the third line is what breaks this file: it is the 31st character,
        // and the parser reports column 32, just after it.
        write("broken.xlf", "<xliff version=\"1.2\">\n<file target-language=\"fr\"><body>\n<trans-unit id=\"P3\">"
                            "<source>A & B</source></trans-unit></body></file></xliff>\n");
    }
};

// Compares the whole report of each case. A missing code or a dictionary that does not parse gives
// exit code 1; a dictionary that serves no checked language is only reported. In the second case
// en supplies T1 as the backup, which leaves P3 alone missing.
TEST_F(Check, NamesWhatEachLanguageLacks) {
    const struct {
        const char *name;
        std::vector<std::string> arguments;
        int exitCode;
        std::string out;
    } cases[] = {
        {"fr lacks two codes, de none",
         {"--lang", "fr", "--lang", "de", "--dict", "fr.xlf", "--dict", "de.xlf", "check", "project"},
         1,
         "4 codes in 2 files\n"
         "fr: 2 codes have no translation\n"
         "  P3  project/report.xsl: /xsl:stylesheet/xsl:template/p\n"
         "  T1  project/survey.xml: /Projet/u\n"
         "de: every code has a translation\n"
         "fr.xlf: 1 unit that nothing uses: P99\n"},
        {"a backup language fills a gap",
         {"--lang", "fr", "--backup", "en", "check", "project", "fr.xlf", "en.xlf"},
         1,
         "4 codes in 2 files\n"
         "fr: 1 code has no translation\n"
         "  P3  project/report.xsl: /xsl:stylesheet/xsl:template/p\n"
         "fr.xlf: 1 unit that nothing uses: P99\n"},
        {"the languages of the dictionaries when no --lang is given",
         {"check", "project", "de.xlf"},
         0,
         "4 codes in 2 files\n"
         "de: every code has a translation\n"},
        {"a dictionary that does not parse",
         {"--lang", "de", "check", "project", "de.xlf", "broken.xlf"},
         1,
         "4 codes in 2 files\n"
         "de: every code has a translation\n"
         "broken.xlf is not well-formed XML (line 3, column 32: xmlParseEntityRef: no name)\n"},
        {"a dictionary that serves none of the languages",
         {"--lang", "de", "check", "project", "de.xlf", "en.xlf"},
         0,
         "4 codes in 2 files\n"
         "de: every code has a translation\n"
         "en.xlf: serves none of the languages checked (it is for en)\n"},
    };
    // The findings belong to standard output even when the check fails, so standard error must
    // stay empty.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CommandResult result = run(c.arguments);
        EXPECT_EQ(c.exitCode, result.exitCode) << result.err;
        EXPECT_EQ(c.out, result.out);
        EXPECT_EQ("", result.err);
    }
    // The arguments of the last case again, where the idle en.xlf left the exit code at 0.
    CommandResult strict = run({"--lang", "de", "check", "--strict", "project", "de.xlf", "en.xlf"});
    EXPECT_EQ(1, strict.exitCode) << "an idle dictionary fails with --strict";
}

// The whole output is compared, so the order of the keys and the final newline count too. The unit
// nothing uses is listed under its dictionary and the missing codes under their language, each
// with its locations.
TEST_F(Check, JsonForTools) {
    CommandResult result = run({"--lang", "fr", "check", "--json", "project", "fr.xlf"});
    EXPECT_EQ(1, result.exitCode) << result.err;
    EXPECT_EQ("{\"ok\":false,\"files\":2,\"codes\":4,\"languages\":[{\"language\":\"fr\",\"missing\":["
              "{\"code\":\"P3\",\"locations\":[\"project/report.xsl: /xsl:stylesheet/xsl:template/p\"]},"
              "{\"code\":\"T1\",\"locations\":[\"project/survey.xml: /Projet/u\"]}]}],"
              "\"dictionaries\":[{\"file\":\"fr.xlf\",\"languages\":[\"fr\"],\"units\":3,\"unused\":[\"P99\"],"
              "\"loaded\":true}],\"problems\":[]}\n",
              result.out);
}

// Exit code 2 for a check that cannot begin: first no language is given and no dictionary names
// one, then a language is given but nothing to check.
TEST_F(Check, Usage) {
    CommandResult noLanguage = run({"check", "project"});
    EXPECT_EQ(2, noLanguage.exitCode);
    EXPECT_NE(std::string::npos, noLanguage.err.find("needs --lang, or dictionaries")) << noLanguage.err;
    CommandResult nothing = run({"--lang", "fr", "check"});
    EXPECT_EQ(2, nothing.exitCode);
}

}  // namespace
}  // namespace orvane::test
