// orvane extract: the codes the library would translate, as XLIFF 2.0 or
// 1.2, read back by libxml2 and by the lexicon companion (through the
// command's --dict), with the translations of a dictionary kept.
#include "ToolRunner.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <memory>

namespace orvane::test {
namespace {

// Evaluates an expression on an XLIFF file with the prefix x for its namespace.
std::string xpathOf(const std::string &xml, const char *xliffNamespace, const std::string &expression) {
    // The document is declared first and so freed last, after the context and the result that
    // point into it. XML_PARSE_NONET keeps the parser from fetching anything over the network.
    std::unique_ptr<xmlDoc, void (*)(xmlDoc *)> document(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET), xmlFreeDoc);
    // Failures come back as a text in parentheses, which equals no expected value and shows up in
    // the message of the failed check.
    if (!document) return "(not well-formed)";
    std::unique_ptr<xmlXPathContext, void (*)(xmlXPathContext *)> context(xmlXPathNewContext(document.get()),
                                                                          xmlXPathFreeContext);
    // In XPath 1.0 a name without a prefix matches only elements in no namespace, so even a
    // default namespace of the file needs a prefix here.
    xmlXPathRegisterNs(context.get(), BAD_CAST "x", BAD_CAST xliffNamespace);
    std::unique_ptr<xmlXPathObject, void (*)(xmlXPathObject *)> result(
        xmlXPathEvalExpression(BAD_CAST expression.c_str(), context.get()), xmlXPathFreeObject);
    if (!result) return "(no value)";
    // The cast makes one string of any result: a count of six gives "6", a node set gives the text
    // of its first node, and an empty node set gives "".
    std::unique_ptr<xmlChar, void (*)(void *)> text(xmlXPathCastToString(result.get()), xmlFree);
    return reinterpret_cast<const char *>(text.get());
}

const char kXliff20[] = "urn:oasis:names:tc:xliff:document:2.0";
const char kXliff12[] = "urn:oasis:names:tc:xliff:document:1.2";

// Sets up a folder with a data file, a stylesheet and a French dictionary, and beside it in.xml,
// which the merge test translates with the dictionary it has extracted.
class Extract : public ToolTest {
protected:
    Extract() {
        // Codes that count stand in an attribute and in texts that begin with a code; such a text
        // is read to its end, so "@P10: @T1." gives both P10 and T1. P90, P91 and P92 stand where
        // a code does not count.
        write("data/survey.xml", "<Survey name=\"@P10\"><Title>@P2</Title><Room>@P10: @T1.</Room><!-- @P90 -->"
                                 "<Note><![CDATA[@P91]]></Note><Plain>see @P92</Plain><Big>@O.menu-1</Big></Survey>");
        // The title of h1 belongs to the output and counts, as does the text in xsl:text. The
        // select attribute of xsl:value-of is an expression, so P93 does not count.
        write("data/report.xsl", "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                                 "<xsl:template match=\"/\"><h1 title=\"@P3\">@P2</h1><xsl:value-of select=\"'@P93'\"/>"
                                 "<xsl:text>@T2</xsl:text></xsl:template></xsl:stylesheet>");
        // The dictionary lies in the folder that is extracted, yet must add nothing by itself: P2
        // is expected with two notes, one for the survey and one for the stylesheet.
        write("data/fr.xlf", dictionary("fr", {{"P2", "Titre"}, {"P3", "Aide"}, {"P99", "Jamais"}}));
        write("in.xml", "<r><t>@P2</t><u a=\"@P3\">@T1</u></r>");
    }
};

TEST_F(Extract, EveryCodeTheLibraryTranslatesIsOneUnit) {
    CommandResult result = run({"extract", "data"});
    ASSERT_EQ(0, result.exitCode) << result.err;
    const std::string &xliff = result.out;
    EXPECT_EQ("2.0", xpathOf(xliff, kXliff20, "string(/x:xliff/@version)"));
    EXPECT_EQ("en", xpathOf(xliff, kXliff20, "string(/x:xliff/@srcLang)"));
    // The units are expected by letter and then by number, so P10 follows P3, where an order by
    // text would put it before P2. The notes of P2 come in the order of the file names, report.xsl
    // before survey.xml.
    const struct {
        const char *expression;
        const char *value;
    } checks[] = {
        // Codes in comments, CDATA, xsl: attributes and texts that do not begin
        // with a code are left out, as the library leaves them.
        {"count(//x:unit)", "6"},
        {"string(//x:unit[1]/@id)", "O.menu-1"},
        {"string(//x:unit[2]/@id)", "P2"},
        {"string(//x:unit[3]/@id)", "P3"},
        {"string(//x:unit[4]/@id)", "P10"},
        {"string(//x:unit[5]/@id)", "T1"},
        {"string(//x:unit[6]/@id)", "T2"},
        {"count(//x:unit[@id='P2']/x:notes/x:note)", "2"},
        {"string(//x:unit[@id='P2']/x:notes/x:note[1])", "data/report.xsl: /xsl:stylesheet/xsl:template/h1"},
        {"string(//x:unit[@id='P2']/x:notes/x:note[2])", "data/survey.xml: /Survey/Title"},
        {"string(//x:unit[@id='P10']/x:notes/x:note[1])", "data/survey.xml: /Survey/@name"},
        {"string(//x:unit[@id='P3']/x:notes/x:note)", "data/report.xsl: /xsl:stylesheet/xsl:template/h1/@title"},
        {"string(//x:unit[@id='P2']/x:segment/x:source)", "@P2"},
        {"count(//x:target)", "0"},
    };
    for (const auto &check : checks) {
        SCOPED_TRACE(check.expression);
        EXPECT_EQ(check.value, xpathOf(xliff, kXliff20, check.expression));
    }
    // The string of an empty node set is "". If one of the four units were there, its id would
    // show in the failure.
    EXPECT_EQ("", xpathOf(xliff, kXliff20, "string(//x:unit[@id='P90' or @id='P91' or @id='P92' or @id='P93']/@id)"));
}

// A text reaches the scan in pieces: a character reference or an entity may
// make the code it begins with; a CDATA section ends a text.
TEST_F(Extract, ATextIsReadAcrossItsPieces) {
    // The prefix xslt is bound to another namespace than that of XSLT, so the attribute with P4
    // counts: the namespace decides, not the prefix. Leading spaces do not keep P1 from beginning
    // its text. P3 follows other characters, @P has no number and P7 is in CDATA, so none of these
    // gives a unit, while P8 begins a new text after the CDATA section.
    write("split.xml", "<!DOCTYPE r [<!ENTITY code \"@P5 entity\"><!ENTITY at \"&#64;\">]>\n<r xmlns:xslt=\"urn:x\">"
                       "<a>  &#64;P1 split</a><b>&at;P2</b><c>&code;</c><d>x @P3</d><xslt:v a=\"@P4\"/>"
                       "<e>@\\c @P6</e><f>@P</f><g><![CDATA[@P7]]>@P8</g></r>");
    CommandResult result = run({"extract", "split.xml"});
    ASSERT_EQ(0, result.exitCode) << result.err;
    const struct {
        const char *id;
        const char *location;
    } units[] = {{"P1", "/r/a"}, {"P2", "/r/b"}, {"P4", "/r/xslt:v/@a"},
                 {"P5", "/r/c"}, {"P6", "/r/e"}, {"P8", "/r/g"}};
    // The count comes from the table, six here, so a unit too many fails although the loop below
    // looks only for those listed.
    EXPECT_EQ(std::to_string(sizeof units / sizeof units[0]), xpathOf(result.out, kXliff20, "count(//x:unit)"));
    for (const auto &unit : units) {
        SCOPED_TRACE(unit.id);
        EXPECT_EQ(std::string("split.xml: ") + unit.location,
                  xpathOf(result.out, kXliff20, std::string("string(//x:unit[@id='") + unit.id + "']//x:note)"));
    }
}

TEST_F(Extract, KeepsTheTranslationsOfADictionaryInBothVersions) {
    // The versions keep the same facts in different places: 2.0 has the target in a segment of the
    // unit and the language on the root, 1.2 has the target right in the trans-unit and the
    // language on the file element.
    const struct {
        const char *version;
        const char *ns;
        const char *target;  // the target of P2
        const char *language;
    } cases[] = {
        {"2.0", kXliff20, "string(//x:unit[@id='P2']//x:target)", "string(/x:xliff/@trgLang)"},
        {"1.2", kXliff12, "string(//x:trans-unit[@id='P2']/x:target)", "string(//x:file/@target-language)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        // The output goes beside data, not into it, so the second round does not read the result
        // of the first.
        CommandResult result =
            run({"extract", "--xliff", c.version, "--merge", "data/fr.xlf", "-o", "out.xlf", "data"});
        ASSERT_EQ(0, result.exitCode) << result.err;
        const std::string xliff = readFile(file("out.xlf"));
        EXPECT_EQ(c.version, xpathOf(xliff, c.ns, "string(/x:xliff/@version)"));
        EXPECT_EQ("Titre", xpathOf(xliff, c.ns, c.target));
        EXPECT_EQ("fr", xpathOf(xliff, c.ns, c.language));
        EXPECT_EQ(std::string::npos, xliff.find("P99")) << "a unit nothing uses is left out";
        // The lexicon companion reads it as a dictionary: kept translations
        // translate, the new units give their code back.
        CommandResult translated = run({"--lang", "fr", "--dict", "out.xlf", "translate", "in.xml", "-"});
        EXPECT_EQ(0, translated.exitCode) << translated.err;
        // P2 and P3 have translations in fr.xlf. T1 has none there, so its new unit must leave @T1
        // as it is.
        EXPECT_NE(std::string::npos, translated.out.find("<r><t>Titre</t><u a=\"Aide\">@T1</u></r>")) << translated.out;
    }
}

TEST_F(Extract, FailuresAndUsage) {
    // The text has six characters and r is still open at its end, hence column 7 in the expected
    // message.
    write("bad.xml", "<r>@P1");
    const struct {
        const char *name;
        std::vector<std::string> arguments;
        int exitCode;
        const char *error;
    } cases[] = {
        {"a file that does not parse",
         {"extract", "data", "bad.xml"},
         1,
         "orvane: cannot extract the codes of bad.xml: bad.xml is not well-formed XML (line 1, column 7: Premature "
         "end of data in tag r line 1); correct it and run again\n"},
        {"a missing file", {"extract", "none.xml"}, 1, "none.xml does not exist"},
        {"a version that does not exist", {"extract", "--xliff", "3.0", "data"}, 2, "--xliff takes 2.0 or 1.2"},
        {"a dictionary given with --dict", {"--dict", "data/fr.xlf", "extract", "data"}, 2, "--merge DICT"},
        {"nothing to read", {"extract"}, 2, "needs the data files"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CommandResult result = run(c.arguments);
        EXPECT_EQ(c.exitCode, result.exitCode) << result.err;
        EXPECT_NE(std::string::npos, result.err.find(c.error)) << result.err;
        // Nothing may be written even in the first case, where the folder data alone would give
        // six units: one unreadable file stops the whole output.
        EXPECT_EQ("", result.out);
    }
}

}  // namespace
}  // namespace orvane::test
