// The evaluation helpers: integers (NaN, truncation, failures), trimmed
// strings with their default value, node-set joins and size queries, trimming.
#include "support/TestSupport.h"
#include "xml/Owners.h"
#include "xpath/JoinedStrings.h"
#include "xpath/XPathEval.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

// Parses a text from memory and keeps an evaluation context for it, both freed at the end of the
// test case.
struct Document {
    explicit Document(const std::string &xml)
        : doc(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "fixture.xml", nullptr, 0)),
          context(xmlXPathNewContext(doc.get())) {}
    // Must stay ahead of the context: members are made in this order, so the context can be built
    // from the document, and destroyed in reverse, so it goes first.
    orvane::XmlDoc doc;
    orvane::XPathContext context;
};

TEST(XPathEvalTest, IntegersAreTruncatedTowardZeroAndNaNStoresZero) {
    struct Case {
        // Fractions lose their decimals without rounding, so -3.7 gives -3 and not -4. Results
        // beyond the range stop at INT_MAX or INT_MIN and still count as success.
        const char *name, *xml, *expression;
        bool ok;
        int value;
    } cases[] = {
        {"fraction", "<r><x>12.9</x></r>", "number(//x)", true, 12},
        {"negative fraction", "<r><x>-3.7</x></r>", "number(//x)", true, -3},
        {"node set reads its first node", "<r><x> 42 </x><x>7</x></r>", "//x", true, 42},
        {"count", "<r><item/><item/><item/></r>", "count(//item)", true, 3},
        {"boolean", "<r/>", "true()", true, 1},
        {"not a number", "<r><x>abc</x></r>", "//x", false, 0},
        {"empty node set", "<r/>", "//x", false, 0},
        {"string without digits", "<r/>", "'twelve'", false, 0},
        {"above the 32-bit range", "<r/>", "1e20", true, INT_MAX},
        {"below the 32-bit range", "<r/>", "-1e20", true, INT_MIN},
        {"infinity", "<r/>", "1 div 0", true, INT_MAX},
        {"largest value", "<r/>", "2147483647", true, INT_MAX},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Document document(c.xml);
        // No case expects 77, so the 0 of the NaN cases must have been written by the call.
        int value = 77;
        EXPECT_EQ(evalXPathInt(document.context.get(), c.expression, &value), c.ok);
        EXPECT_EQ(value, c.value);
    }
}

TEST(XPathEvalTest, AFailedEvaluationLeavesLibxml2sErrorAndTheValue) {
    Document document("<r><x>1</x></r>");
    for (const char *expression : {"//x[", "/r/", "unknown-function()", "$undefined"}) {
        SCOPED_TRACE(expression);
        int value = 77;
        EXPECT_FALSE(evalXPathInt(document.context.get(), expression, &value));
        // Unlike a result that is not a number, which stores 0, an expression that cannot be
        // evaluated leaves the variable alone.
        EXPECT_EQ(value, 77);
        // The helper must not reset libxml2's last error, because callers read the reason for the
        // failure from it.
        const xmlError *error = xmlGetLastError();
        ASSERT_NE(error, nullptr);
        EXPECT_NE(error->code, 0);
    }
}

TEST(XPathEvalTest, StringsAreTrimmedAndFailuresKeepTheDefaultValue) {
    struct Case {
        // An expression that matches nothing succeeds with an empty text, while one that cannot be
        // evaluated fails with the default value. Numbers and booleans become text, so 1 div 4
        // reads as 0.25.
        const char *name, *xml, *expression;
        bool ok;
        const char *value;
    } cases[] = {
        {"white space around", "<r><name>  Bob \r\n</name></r>", "//name", true, "Bob"},
        {"tab and inner blanks kept", "<r><name>\tBob  Smith\t</name></r>", "//name", true, "Bob  Smith"},
        {"descendant text of the first node", "<r><a>x<b>y</b>z</a><a>w</a></r>", "//a", true, "xyz"},
        {"nothing matches", "<r/>", "//none", true, ""},
        {"only white space", "<r><a> \t\r\n </a></r>", "//a", true, ""},
        {"number", "<r><a/><a/><a/></r>", "count(//a)", true, "3"},
        {"fraction", "<r/>", "1 div 4", true, "0.25"},
        {"boolean", "<r/>", "1 = 1", true, "true"},
        {"attribute", "<r id=' 12 '/>", "/r/@id", true, "12"},
        {"syntax error", "<r/>", "//x[", false, "DEFAULT VALUE"},
        {"unknown function", "<r/>", "nothing-such()", false, "DEFAULT VALUE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Document document(c.xml);
        // Neither an expected value nor the default, so it shows that the old content is replaced
        // even when the result is empty.
        std::string value = "left over";
        EXPECT_EQ(evalXPathString(document.context.get(), c.expression, value), c.ok);
        EXPECT_EQ(value, c.value);
    }
}

TEST(XPathEvalTest, NodeSetsJoinTheirOwnTextsOrCountTheBytesNeeded) {
    const char *entities = "<!DOCTYPE r [<!ENTITY e 'EE'>]>";
    struct Case {
        const char *name;
        std::string xml;
        const char *expression, *separator, *joined;
        // The length of the joined text in bytes plus one: "1,22,333," has 9 bytes and needs 10,
        // and an empty node set still needs 1.
        int size;
    } cases[] = {
        {"attributes", "<r><i id='1'/><i id='22'/><i id='333'/></r>", "//i/@id", ",", "1,22,333,", 10},
        {"own text only", "<r><a>x<b>y</b>z</a></r>", "//a", ";", "xz;", 4},
        {"texts", "<r><a>a</a><a>bb</a><a>ccc</a></r>", "//a", ";", "a;bb;ccc;", 10},
        {"entity, CDATA, comment and PI",
         std::string(entities) + "<r><a>p&e;<![CDATA[<c>]]><!--no--><?pi no?>q</a></r>", "//a", "|", "pEE<c>q|", 9},
        {"document order", "<r><b>2</b><a>1</a></r>", "//a | //b", "", "21", 3},
        {"empty node set", "<r/>", "//none", ";", "", 1},
        {"nodes without children", "<r><a>x</a><e/></r>", "//a/text() | //e", "/", "//", 3},
        {"long separator", "<r><a>1</a><a>2</a></r>", "//a", " -- ", "1 -- 2 -- ", 11},
        {"multibyte text counts bytes", "<r><a>\xC3\xA9t\xC3\xA9</a></r>", "//a", ",", "\xC3\xA9t\xC3\xA9,", 7},
        {"namespace nodes have no own text", "<r xmlns:p='urn:p'/>", "/r/namespace::p", ",", ",", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Document document(c.xml);
        std::string value;
        // Size 0 turns the call into a question for the size needed; the text then receives only
        // the default value.
        int size = 0;
        EXPECT_TRUE(
            evalXPathStrings(document.doc.get(), document.context.get(), c.expression, c.separator, value, size));
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(value, "DEFAULT VALUE");
        // Any size but 0 in these tests gives the text. It sets no limit, since the first case
        // returns nine bytes with a size of 5, and it comes back unchanged.
        size = 5;
        EXPECT_TRUE(
            evalXPathStrings(document.doc.get(), document.context.get(), c.expression, c.separator, value, size));
        EXPECT_EQ(value, c.joined);
        EXPECT_EQ(size, 5);
    }
}

TEST(XPathEvalTest, NodeSetReadsFailOnOtherResults) {
    Document document("<r><a>1</a></r>");
    // The first three evaluate well but give no node set; the last two cannot be evaluated. Both
    // kinds fail alike, whether the size or the text is asked for.
    for (const char *expression : {"count(//a)", "'text'", "true()", "//a[", "undefined()"}) {
        for (int size : {0, 10}) {
            SCOPED_TRACE(std::string(expression) + " size " + std::to_string(size));
            std::string value = "left over";
            int sizeAfter = size;
            EXPECT_FALSE(
                evalXPathStrings(document.doc.get(), document.context.get(), expression, ",", value, sizeAfter));
            EXPECT_EQ(value, "DEFAULT VALUE");
            EXPECT_EQ(sizeAfter, size);
        }
    }
}

TEST(Trimming, DropsTheGivenCharactersAtEachEnd) {
    const char *blanks = " \t\r\n";
    struct Case {
        // The characters form a set and not a sequence, so they are dropped in whatever order they
        // occur. An empty set drops nothing, and a vertical tab stays because blanks does not list
        // it.
        const char *text, *characters, *right, *left, *both;
    } cases[] = {
        {"", blanks, "", "", ""},
        {" \t\r\n ", blanks, "", "", ""},
        {"  a b \r\n", blanks, "  a b", "a b \r\n", "a b"},
        {"x", blanks, "x", "x", "x"},
        {"--x-y--", "-", "--x-y", "x-y--", "x-y"},
        {"\vx\v", blanks, "\vx\v", "\vx\v", "\vx\v"},
        {" x ", "", " x ", " x ", " x "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(orvane::test::escaped(c.text));
        std::string text = c.text;
        EXPECT_EQ(trimRight(text, c.characters), c.right);
        EXPECT_EQ(trimLeft(text, c.characters), c.left);
        EXPECT_EQ(trim(text, c.characters), c.both);
        // The three functions return their result and leave the argument as it was, which is why
        // one text serves all of them.
        EXPECT_EQ(text, c.text);
    }
}

}  // namespace
