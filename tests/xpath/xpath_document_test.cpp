// The XPath document: opening (plain and keyed), reopening and closing, the
// queries, answers identical to libxml2's own evaluation, and decrypted
// values that stay out of the trace.
#include "frame/Trace.h"
#include "support/TestSupport.h"
#include "xml/Owners.h"
#include "xpath/JoinedStrings.h"
#include "xpath/XPathDocument.h"
#include "xpath/XPathEval.h"

#include <libxml/parser.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

using orvane::test::StderrCapture;
using orvane::test::TempDir;
using orvane::test::writeFile;

namespace {

// The trace lines, each with its "\nXML: " prefix, found in this order.
::testing::AssertionResult tracedInOrder(const std::string &text, std::initializer_list<std::string> lines) {
    // The search goes on from here after each hit, which enforces the order while letting other
    // trace lines stand in between.
    std::size_t at = 0;
    for (const std::string &line : lines) {
        std::size_t found = text.find("\nXML: " + line, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "missing or out of order: " << orvane::test::escaped(line)
                                                 << "\nin: " << orvane::test::escaped(text);
        // Moves beyond the start of this hit, so that two equal entries in the list, such as the
        // "') => " of two queries, need two places in the text.
        at = found + line.size();
    }
    return ::testing::AssertionSuccess();
}

bool traced(const std::string &text, const std::string &line) {
    // Because the prefix is part of the search, the line has to begin a trace call; the same words
    // in the middle of another line do not count.
    return text.find("\nXML: " + line) != std::string::npos;
}

// Gives each test tracing switched on and a folder of its own.
class XPathDocumentTest : public ::testing::Test {
protected:
    // g_iDebug is global, so it is switched on for each test and off again in TearDown; otherwise
    // tests that run later in the process would trace as well.
    void SetUp() override { g_iDebug = 1; }
    void TearDown() override { g_iDebug = 0; }

    std::string fixture(const std::string &name, const std::string &xml) {
        std::string path = m_dir.file(name);
        writeFile(path, xml);
        return path;
    }

    // googletest builds a new fixture object for each test, so names such as secret.xml can be
    // used again without meeting an older file.
    TempDir m_dir;
};

// Three a elements of different lengths make a lost or misplaced separator visible, and the white
// space in s makes trimming visible.
const char kItems[] = "<r><a>a</a><a>bb</a><a>ccc</a><n>12.9</n><s>  abcdef \r\n</s></r>";

TEST_F(XPathDocumentTest, OpensReadsAndCloses) {
    std::string path = fixture("items.xml", kItems);
    XPathDocument file;
    EXPECT_TRUE(file.open(path.c_str()));
    int value = 0;
    EXPECT_TRUE(file.readInt("count(//a)", &value));
    EXPECT_EQ(value, 3);
    file.close();
    // The same expression has just succeeded, so only the closing can explain the failure.
    EXPECT_FALSE(file.readInt("count(//a)", &value));
}

TEST_F(XPathDocumentTest, AFileThatCannotBeParsedIsNotOpen) {
    struct Case {
        const char *name;
        std::string path;
    } cases[] = {
        {"missing", m_dir.file("missing.xml")},
        {"not well-formed", fixture("broken.xml", "<r><a></r>")},
        {"empty", fixture("empty.xml", "")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        XPathDocument file;
        EXPECT_FALSE(file.open(c.path.c_str()));
        // The expression "1" cannot yield 5, so finding 5 afterwards proves that the refused query
        // stored nothing.
        int value = 5;
        EXPECT_FALSE(file.readInt("1", &value));
        EXPECT_EQ(value, 5);
    }
}

TEST_F(XPathDocumentTest, ReopeningFreesThePreviousFileAndAnswersFromTheNewOne) {
    std::string first = fixture("first.xml", "<r><n>1</n></r>");
    std::string second = fixture("second.xml", "<r><n>2</n></r>");
    XPathDocument file;
    ASSERT_TRUE(file.open(first.c_str()));
    int value = 0;
    ASSERT_TRUE(file.readInt("/r/n", &value));
    EXPECT_EQ(value, 1);
    // There is no close in between: open itself has to release the first file along with
    // everything remembered about it.
    ASSERT_TRUE(file.open(second.c_str()));
    // The same expression again: a cached form must not answer from the old file.
    ASSERT_TRUE(file.readInt("/r/n", &value));
    EXPECT_EQ(value, 2);
    // A failed reopening leaves nothing open.
    EXPECT_FALSE(file.open(m_dir.file("missing.xml").c_str()));
    // Both earlier files could answer this expression, so success here would mean that something
    // of them had survived the failed opening.
    EXPECT_FALSE(file.readInt("/r/n", &value));
}

TEST_F(XPathDocumentTest, QueriesOnAClosedFileFailAndLeaveTheirValues) {
    XPathDocument file;
    // Closing a document that was never opened, and doing so twice, must have no effect on what
    // follows.
    file.close();
    file.close();
    int value = 9;
    std::string text = "untouched";
    // With size 0 the joined query would store a byte count here, so an unchanged 0 below shows
    // that no count was made.
    int size = 0;
    EXPECT_FALSE(file.readInt("1", &value));
    EXPECT_FALSE(file.readString("/r", text));
    EXPECT_FALSE(file.readJoinedStrings("/r", ",", text, size));
    EXPECT_EQ(value, 9);
    EXPECT_EQ(size, 0);
}

TEST_F(XPathDocumentTest, StringQueriesTrimAndJoin) {
    std::string path = fixture("items.xml", kItems);
    XPathDocument file;
    ASSERT_TRUE(file.open(path.c_str()));
    std::string value;
    EXPECT_TRUE(file.readString("/r/s", value));
    EXPECT_EQ(value, "abcdef");
    // The 1 selects the joined text and is no capacity: nine bytes come back, with a separator
    // after the last text too.
    int size = 1;
    EXPECT_TRUE(file.readJoinedStrings("//a", ";", value, size));
    EXPECT_EQ(value, "a;bb;ccc;");
}

// Expressions of every kind, among them plain location paths that libxml2
// would evaluate by streaming: the document answers each exactly as
// libxml2's own evaluation of the text does, on first use and from its cache.
TEST_F(XPathDocumentTest, AnswersEqualLibxml2sOwnEvaluation) {
    // The text gathers what could make two evaluations differ: an entity reference, a CDATA
    // section, a comment, a processing instruction, a prefixed element and the same parameter name
    // in two groups.
    const char *xml =
        "<?xml version='1.0'?><!DOCTYPE Project [<!ENTITY e 'ent'>]>"
        "<Project xmlns:p='urn:p'><Settings><Group_001><Param_001>1.5</Param_001><Param_002>x&e;</Param_002>"
        "</Group_001><Group_002><Param_001>-7</Param_001></Group_002></Settings>"
        "<Data><Record id='1'>a<b>b</b></Record><Record id='2'><![CDATA[c]]><!--d--></Record></Data>"
        "<p:q>ns</p:q><?pi data?></Project>";
    std::string path = fixture("project.xml", xml);
    // The reference side parses the file for itself and has its own context, so the two sides
    // share nothing but the file on disk.
    orvane::XmlDoc raw(xmlParseFile(path.c_str()));
    ASSERT_TRUE(raw);
    // No namespace prefix is registered on this context, so //p:q cannot be resolved, and the
    // comparison covers a failing expression among the others.
    orvane::XPathContext rawContext(xmlXPathNewContext(raw.get()));
    XPathDocument file;
    ASSERT_TRUE(file.open(path.c_str()));
    const char *expressions[] = {
        "/Project/Settings/Group_001/Param_001",
        "/Project/Settings/Group_002/Param_001",
        "//Param_001",
        "/Project/Settings/*/Param_001",
        "//Record",
        "//Record/b",
        "/",
        "//.",
        "//*",
        "//node()",
        "//text()",
        "Project/Settings",
        "Project",
        ".",
        "*",
        "//Param_001 | //Param_002",
        "/Project/Data | /Project/Settings",
        "/Project/none",
        "//comment()",
        "//p:q",
        "/descendant::Record",
        "//Record[@id='2']",
        "//Record/@id",
        "count(//Record)",
        "sum(//Param_001)",
        "string(//Param_002)",
        "1 + 2",
        "'text'",
        "-1",
        "//Group_001/..",
        "/Project//b/text()",
        "//Record/.",
    };
    // In the second pass every expression comes back after all the others have been asked, so a
    // stored form mixed up with another one would give a wrong answer here.
    for (int pass = 0; pass < 2; ++pass) {
        for (const char *expression : expressions) {
            SCOPED_TRACE(std::string(expression) + (pass ? " (again)" : ""));
            // Both start from the same number. If a call fails, the comparison still shows whether
            // the two sides treat the caller's variable alike.
            int rawInt = 11, ownInt = 11;
            bool rawIntOk = evalXPathInt(rawContext.get(), expression, &rawInt);
            EXPECT_EQ(file.readInt(expression, &ownInt), rawIntOk);
            EXPECT_EQ(ownInt, rawInt);
            std::string rawString, ownString;
            bool rawStringOk = evalXPathString(rawContext.get(), expression, rawString);
            EXPECT_EQ(file.readString(expression, ownString), rawStringOk);
            EXPECT_EQ(ownString, rawString);
            // 0 asks for the byte count and 1 for the joined text, so both uses of the call are
            // compared.
            for (int mode : {0, 1}) {
                // The size is read and may be written by the call, so each side needs a variable
                // of its own.
                int rawSize = mode, ownSize = mode;
                std::string rawJoined, ownJoined;
                bool rawOk = evalXPathStrings(raw.get(), rawContext.get(), expression, "|", rawJoined, rawSize);
                EXPECT_EQ(file.readJoinedStrings(expression, "|", ownJoined, ownSize), rawOk);
                EXPECT_EQ(ownSize, rawSize);
                EXPECT_EQ(ownJoined, rawJoined);
            }
        }
    }
}

// A failing expression leaves the same trace and the same libxml2 messages
// as libxml2's own evaluation, every time it is asked.
TEST_F(XPathDocumentTest, FailuresAreReportedAsLibxml2ReportsThem) {
    std::string path = fixture("items.xml", kItems);
    orvane::XmlDoc raw(xmlParseFile(path.c_str()));
    orvane::XPathContext rawContext(xmlXPathNewContext(raw.get()));
    XPathDocument file;
    ASSERT_TRUE(file.open(path.c_str()));
    for (const char *expression :
         {"/r/a/", "//a[", "$undefined", "/r/$undefined", "no-such-function()", "/r/a)", "(/r/a", ""}) {
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(std::string(expression) + (pass ? " (again)" : ""));
            std::string expected, actual;
            int value = 3;
            {
                // Each evaluation has a capture of its own, read before the block ends, so that
                // the messages of one side cannot slip into the text of the other.
                StderrCapture capture;
                EXPECT_FALSE(evalXPathInt(rawContext.get(), expression, &value));
                expected = capture.text();
            }
            {
                StderrCapture capture;
                EXPECT_FALSE(file.readInt(expression, &value));
                actual = capture.text();
            }
            EXPECT_EQ(value, 3);
            // Two empty texts would compare equal and prove nothing, so the reference must have
            // reported something.
            EXPECT_FALSE(expected.empty());
            EXPECT_BYTES_EQ(expected, actual);
        }
    }
}

// The parse is the same whatever libxml2's process-wide defaults say: the
// references kept as nodes, the external entity beside the file read, the
// external DTD (and its attribute defaults) not.
TEST_F(XPathDocumentTest, ParsesAloneWhateverTheProcessWideDefaults) {
    // Were this DTD read with its defaults, the single a element would gain a kind attribute and
    // count(//@kind) would be 1.
    writeFile(m_dir.file("defaults.dtd"), "<!ATTLIST a kind CDATA 'dtd'>");
    writeFile(m_dir.file("external.txt"), "from outside");
    // The line breaks and indents between the elements are text nodes too, so a parse that dropped
    // blanks would change count(//text()).
    std::string path = fixture("defaults.xml",
                               "<!DOCTYPE r SYSTEM 'defaults.dtd' [<!ENTITY e 'E'><!ENTITY x SYSTEM 'external.txt'>]>\n"
                               "<r>\n  <a>x&e;y</a>\n  <b>&x;</b>\n</r>\n");
    // Each restore puts back the value that libxml2 starts with, so a new case has to undo
    // everything its apply changes.
    struct Case {
        const char *name;
        void (*apply)();
        void (*restore)();
    } cases[] = {
        {"defaults", [] {}, [] {}},
        {"entity substitution", [] { xmlSubstituteEntitiesDefault(1); }, [] { xmlSubstituteEntitiesDefault(0); }},
        {"blanks dropped", [] { xmlKeepBlanksDefault(0); }, [] { xmlKeepBlanksDefault(1); }},
        {"external DTD with attribute defaults",
         [] { xmlLoadExtDtdDefaultValue = XML_DETECT_IDS | XML_COMPLETE_ATTRS; },
         [] { xmlLoadExtDtdDefaultValue = 0; }},
        {"validation", [] { xmlDoValidityCheckingDefaultValue = 1; }, [] { xmlDoValidityCheckingDefaultValue = 0; }},
        {"substitution and external DTD",
         [] {
             xmlSubstituteEntitiesDefault(1);
             xmlLoadExtDtdDefaultValue = XML_DETECT_IDS | XML_COMPLETE_ATTRS;
         },
         [] {
             xmlSubstituteEntitiesDefault(0);
             xmlLoadExtDtdDefaultValue = 0;
         }},
    };
    // Totals over the whole tree, which change as soon as a node, a text or an attribute is added,
    // merged or lost.
    const char *const expressions[] = {"count(//node())", "count(//text())", "count(//@*)", "string-length(/)",
                                       "string-length(/r/b)"};
    // Filled by the first case, the one with untouched defaults, which therefore has to stay at
    // the head of the table.
    std::vector<int> expected;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.apply();
        XPathDocument file;
        bool opened = file.open(path.c_str());
        // Restored before the assertion, because ASSERT_TRUE leaves the test on failure and the
        // changed default would then reach later tests.
        c.restore();
        ASSERT_TRUE(opened);
        std::string value;
        ASSERT_TRUE(file.readString("/r/b", value));
        EXPECT_EQ(value, "from outside");
        ASSERT_TRUE(file.readString("/r/a", value));
        EXPECT_EQ(value, "xEy");
        int count = -1;
        // The texts x and y lie on either side of the reference, which text() does not select, so
        // two text nodes are counted.
        ASSERT_TRUE(file.readInt("count(/r/a/text())", &count));
        EXPECT_EQ(count, 2) << "the reference is a node of its own";
        ASSERT_TRUE(file.readInt("count(//@kind)", &count));
        EXPECT_EQ(count, 0) << "the external DTD is not read";
        std::vector<int> answers;
        for (const char *expression : expressions) {
            int answer = -1;
            ASSERT_TRUE(file.readInt(expression, &answer)) << expression;
            answers.push_back(answer);
        }
        if (expected.empty()) expected = answers;
        EXPECT_EQ(answers, expected);
    }
}

// ---- keyed opening, with a decryptor of the test's own --------------------

struct DecryptorCall {
    std::string path;
    std::vector<unsigned char> key;
    // Starts at -1, a value no test passes, so it cannot be mistaken for a size that was really
    // handed over.
    int keySize = -1;
    int calls = 0;
};
DecryptorCall g_call;
bool g_bDecryptAnswer = true;
bool g_bDecryptParses = true;

// Notes its arguments, then parses and answers independently of each other, so a test can ask for
// a failure with a document or a success without one.
bool recordingDecryptor(const char *path, const unsigned char *key, int keySize, xmlDocPtr *doc) {
    ++g_call.calls;
    g_call.path = path ? path : "";
    g_call.keySize = keySize;
    // A size of 0 or less copies nothing; a negative one would otherwise make a range that ends
    // before it begins.
    g_call.key.assign(key, key + (keySize > 0 ? keySize : 0));
    if (g_bDecryptParses) *doc = xmlParseFile(path);
    return g_bDecryptAnswer;
}

// 32 characters and the terminating zero. The tests pass 32 or 16 as the size, so the zero is
// never part of the key.
const unsigned char kKey[] = "KEYBYTES-0123456789abcdefSECRET!";

class KeyedOpeningTest : public XPathDocumentTest {
protected:
    void SetUp() override {
        // The base class switches tracing on, and the check for leaked values would prove nothing
        // without it.
        XPathDocumentTest::SetUp();
        // The record and both flags are globals that outlive a test, so each test has to start
        // from a fresh call count and a decryptor that succeeds.
        g_call = DecryptorCall();
        g_bDecryptAnswer = true;
        g_bDecryptParses = true;
    }
};

TEST_F(KeyedOpeningTest, TheDecryptedValuesStayOutOfTheTrace) {
    // Both values contain "secret", so one search finds a leak of either. The file's name contains
    // it too, which means that a successful opening must not trace the path.
    std::string path = fixture("secret.xml", "<r><pin>4711-secret</pin><pin>0815-secret</pin></r>");
    // Starts before the document is made, so the opening is covered as well as the queries.
    StderrCapture capture;
    XPathDocument file;
    ASSERT_TRUE(file.open(path.c_str(), kKey, 32, recordingDecryptor));
    std::string value;
    EXPECT_TRUE(file.readString("/r/pin", value));
    EXPECT_EQ(value, "4711-secret");
    int size = 1;
    EXPECT_TRUE(file.readJoinedStrings("//pin", ",", value, size));
    EXPECT_EQ(value, "4711-secret,0815-secret,");
    std::string text = capture.text();
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    EXPECT_EQ(text.find("KEYBYTES"), std::string::npos) << text;
    // The expressions are still traced; what has to be absent between the "') => " and the line
    // end is the value.
    EXPECT_TRUE(tracedInOrder(text, {"C_FileManager::open SUCCEED\n", "C_FileManager::open End\n",
                                     "C_FileManager::XPath_GetString ('", "/r/pin", "') => ", "\n",
                                     "C_FileManager::XPath_GetStringEx ('", "//pin", "') => ", "\n"}));
    // Two queries and still one call: the decrypted document is kept and not fetched again for
    // each query.
    EXPECT_EQ(g_call.calls, 1);
    EXPECT_EQ(g_call.path, path);
    EXPECT_EQ(g_call.keySize, 32);
    EXPECT_EQ(std::string(g_call.key.begin(), g_call.key.end()), std::string(reinterpret_cast<const char *>(kKey), 32));

    // The same file opened plainly is no secret any more.
    ASSERT_TRUE(file.open(path.c_str()));
    // A new capture, so the value found below was printed by this query. The same object traces
    // values again, which shows that the secrecy goes with the opening and not with the object.
    StderrCapture plain;
    EXPECT_TRUE(file.readString("/r/pin", value));
    EXPECT_TRUE(traced(plain.text(), "4711-secret"));
}

TEST_F(KeyedOpeningTest, AFailedDecryptionLeavesNoQueryableFile) {
    std::string path = fixture("secret.xml", "<r><pin>4711</pin></r>");
    struct Case {
        const char *name;
        bool answer, parses;
    } cases[] = {
        {"decryption failed after parsing", false, true},
        {"nothing parsed", false, false},
        {"success without a document", true, false},
    };
    // An opening counts only if the decryptor answers true and also delivers a document; each case
    // lacks at least one of the two.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        g_bDecryptAnswer = c.answer;
        g_bDecryptParses = c.parses;
        XPathDocument file;
        EXPECT_FALSE(file.open(path.c_str(), kKey, 16, recordingDecryptor));
        std::string value = "untouched";
        EXPECT_FALSE(file.readString("/r/pin", value));
        // In the first case a parsed document is left to be freed, in the other two there is
        // nothing, and closing has to cope with both.
        file.close();
    }
}

}  // namespace
