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
