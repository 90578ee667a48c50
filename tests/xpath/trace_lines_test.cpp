// The trace lines of the XPath document and of the evaluation helpers:
// opening, reopening and closing, files that cannot be opened (plain and
// keyed), queries on a closed file, the expression and value of a string
// query, and the failures of an evaluation.
#include "support/TraceTable.h"
#include "xml/Owners.h"
#include "xpath/XPathDocument.h"
#include "xpath/XPathEval.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <functional>
#include <string>
#include <vector>

using namespace orvane::test;

namespace {

// Pieces that the document traces one call of the trace each.
std::vector<std::string> traced(std::initializer_list<std::string> pieces) {
    std::vector<std::string> lines;
    // A piece without its own traceLine call would lack the prefix, so a query echo is expected as
    // separate lines: the opening text, the expression and the "') => " that ends it.
    for (const std::string &piece : pieces) lines.push_back(traceLine(piece));
    return lines;
}

// The three a elements give the count 3 and the join "a;bb;ccc;", and the white space around
// abcdef makes a trimmed read differ from the stored text.
const char kItems[] = "<r><a>a</a><a>bb</a><a>ccc</a><n>12.9</n><s>  abcdef \r\n</s></r>";

// A decryptor of the test's own for the keyed opening: it fails, after
// parsing the file or without, or succeeds without a document.
bool g_bDecryptAnswer = false;
// Tells testDecryptor whether to fill in the document before it answers. Together with
// g_bDecryptAnswer it makes up the three keyed failures, and keyedFailure sets both again for each
// opening.
bool g_bDecryptParses = false;
// Ignores the key and its size, because these rows are about the outcome alone. Without parsing,
// *doc stays exactly as the caller passed it.
bool testDecryptor(const char *path, const unsigned char *, int, xmlDocPtr *doc) {
    if (g_bDecryptParses) *doc = xmlParseFile(path);
    return g_bDecryptAnswer;
}
// Has no influence on the result, since testDecryptor never looks at it.
const unsigned char kKey[] = "KEYBYTES-0123456789abcdefSECRET!";

// Libxml2's own code for the failure of an expression.
int libxml2CodeOf(const char *expression) {
    // Declared before the context so that it is destroyed after it: the context points into this
    // document.
    orvane::XmlDoc doc(xmlReadMemory("<r/>", 4, "code.xml", nullptr, 0));
    orvane::XPathContext context(xmlXPathNewContext(doc.get()));
    // Clears what an earlier evaluation left behind. The code read below then belongs to this
    // expression, and 0 means that it raised no error.
    xmlResetLastError();
    xmlXPathFreeObject(xmlXPathEvalExpression(BAD_CAST expression, context.get()));
    const xmlError *error = xmlGetLastError();
    // Asking the linked library for the number keeps the expected trace line right without a
    // constant here that would have to follow libxml2.
    return error != nullptr ? error->code : 0;
}

TEST(XPathTraceLines, EachSituationTracesItsLines) {
    // Must outlive the table: the actions hold the folder and several paths by reference and run
    // only in expectTraceRows at the end of the test.
    TempDir dir;
    const std::string items = dir.file("items.xml"), second = dir.file("second.xml");
    const std::string broken = dir.file("broken.xml"), empty = dir.file("empty.xml"), missing = dir.file("missing.xml");
    writeFile(items, kItems);
    writeFile(second, "<r><n>2</n></r>");
    // The end tag of r arrives while a is still open, so the parser rejects the text.
    writeFile(broken, "<r><a></r>");
    writeFile(empty, "");
    // Plain XML, so testDecryptor can parse it directly; whether the opening counts as decrypted
    // is decided by the flags alone.
    writeFile(dir.file("secret.xml"), "<r><pin>4711</pin></r>");
    // The failure's trace lines, libxml2's own message among them.
    auto notOpened = [](const std::string &path, const char *query) {
        // The list has five entries at first: the message, the path, the line end, the End line
        // and the refusal of the query named by the caller.
        std::vector<std::string> lines =
            traced({"C_FileManager::open Erreur lors du chargement du fichier : ", path, "\n",
                    "C_FileManager::open End\n", std::string("C_FileManager::") + query + " File must be open !\n"});
        // Position 3 lies after the message, path and line end and before the End line. The text
        // is put in without traceLine because it carries no trace prefix.
        lines.insert(lines.begin() + 3, "Erreur lors du chargement du fichier\n");
        return lines;
    };
    auto openAndReadInt = [](const std::string &path) {
        // The path is copied into the action, which therefore does not depend on the argument
        // still existing when the table is run.
        return [path] {
            XPathDocument file;
            file.open(path.c_str());
            int value = 0;
            // The expression needs no node of any file, so a refusal here comes from the document
            // not being open and not from a missing match.
            file.readInt("1", &value);
        };
    };
    auto keyedFailure = [&](bool answer, bool parses) {
        // The flags travel by value and reach the globals only when the action runs. Set while the
        // table is built, they would hold the last row's values for all the keyed rows.
        return [&dir, answer, parses] {
            g_bDecryptAnswer = answer;
            g_bDecryptParses = parses;
            XPathDocument file;
            file.open(dir.file("secret.xml").c_str(), kKey, 16, testDecryptor);
            std::string value;
            file.readString("/r/pin", value);
            // Closing shows what the failed opening kept: a freeing line for the document if one
            // was parsed, none otherwise.
            file.close();
        };
    };
    // Each row has a name, an action to run later and the trace lines expected of it. Some rows
    // add texts that belong to a different outcome, such as the success line for a missing file,
    // and a flag where the list is the whole trace.
    std::vector<TraceRow> rows = {
        {"a file opened, read and closed",
         [&] {
             // The action never calls close, so the two freeing lines it expects come from the
             // destructor at the end of the block.
             XPathDocument file;
             file.open(items.c_str());
             int value = 0;
             file.readInt("count(//a)", &value);
         },
         traced({"ORVANE_LIB : C_FileManager::C_FileManager\n", "C_FileManager::open SUCCEED\n",
                 "C_FileManager::open End\n", "C_FileManager::close () : Free m_pXmlCtx\n",
                 "C_FileManager::close () : Free m_pDoc\n"})},
        {"a missing file",
         openAndReadInt(missing),
         notOpened(missing, "XPath_GetInt"),
         {"\nXML: C_FileManager::open SUCCEED"}},
        {"a file that is not well-formed",
         openAndReadInt(broken),
         notOpened(broken, "XPath_GetInt"),
         {"\nXML: C_FileManager::open SUCCEED"}},
        {"an empty file",
         openAndReadInt(empty),
         notOpened(empty, "XPath_GetInt"),
         {"\nXML: C_FileManager::open SUCCEED"}},
        {"a file opened again",
         [&] {
             XPathDocument file;
             file.open(items.c_str());
             // Opening over an open file releases the old one first, which is why both freeing
             // lines are expected ahead of a success line.
             file.open(second.c_str());
         },
         traced({"C_FileManager::close () : Free m_pXmlCtx\n", "C_FileManager::close () : Free m_pDoc\n",
                 "C_FileManager::open SUCCEED\n"})},
        // Nothing beyond the line of the document's making.
        {"closing what is not open",
         [] {
             XPathDocument file;
             file.close();
             file.close();
         },
         traced({"ORVANE_LIB : C_FileManager::C_FileManager\n"}),
         {},
         true},
        {"queries on a closed file",
         [] {
             XPathDocument file;
             int value = 9;
             std::string text;
             int size = 0;
             // The integer query traces just its refusal, while the two string queries trace their
             // expression before they refuse, hence the extra pieces for them.
             file.readInt("1", &value);
             file.readString("/r", text);
             file.readJoinedStrings("/r", ",", text, size);
         },
         traced({"C_FileManager::XPath_GetInt File must be open !\n", "C_FileManager::XPath_GetString ('", "/r",
                 "') => ", "C_FileManager::XPath_GetString File must be open !\n",
                 "C_FileManager::XPath_GetStringEx ('", "/r", "') => ",
                 "C_FileManager::XPath_GetStringEx File must be open !\n"})},
        {"string queries: the expression and the value",
         [&] {
             XPathDocument file;
             file.open(items.c_str());
             std::string value;
             // A size other than 0 asks for the joined text; 0 would ask for the number of bytes
             // needed instead.
             int size = 1;
             file.readString("/r/s", value);
             file.readJoinedStrings("//a", ";", value, size);
         },
         traced({"C_FileManager::XPath_GetString ('", "/r/s", "') => ", "abcdef", "\n",
                 "C_FileManager::XPath_GetStringEx ('", "//a", "') => ", "a;bb;ccc;", "\n"})},
        // A document parsed before the failure is kept without a context and freed by close.
        {"a keyed opening whose decryption fails after parsing",
         keyedFailure(false, true),
         [&] {
             // This lambda is called on the spot to build the list: the usual failure lines, then
             // the one freeing line that the explicit close adds.
             std::vector<std::string> lines = notOpened(dir.file("secret.xml"), "XPath_GetString");
             lines.push_back(traceLine("C_FileManager::close () : Free m_pDoc\n"));
             return lines;
         }(),
         {"C_FileManager::close () : Free m_pXmlCtx\n"}},
        {"a keyed opening whose decryption fails before parsing",
         keyedFailure(false, false),
         notOpened(dir.file("secret.xml"), "XPath_GetString"),
         {"C_FileManager::close () : Free m_pDoc\n", "C_FileManager::close () : Free m_pXmlCtx\n"}},
        {"a keyed opening that succeeds without a document",
         keyedFailure(true, false),
         notOpened(dir.file("secret.xml"), "XPath_GetString"),
         {"C_FileManager::close () : Free m_pDoc\n", "C_FileManager::close () : Free m_pXmlCtx\n"}},
    };

    // ---- the evaluation helpers
    const std::string nan = traceLine("XPath error: NaN detected or bad return type\n");
    // Only a result that is not a number leaves a trace line. Values beyond the 32-bit range and
    // infinity are cut to the limits silently, so those rows expect no line.
    const struct {
        const char *name, *xml, *expression;
        bool isNaN;
    } integers[] = {
        {"fraction", "<r><x>12.9</x></r>", "number(//x)", false},
        {"negative fraction", "<r><x>-3.7</x></r>", "number(//x)", false},
        {"node set reads its first node", "<r><x> 42 </x><x>7</x></r>", "//x", false},
        {"count", "<r><item/><item/><item/></r>", "count(//item)", false},
        {"boolean", "<r/>", "true()", false},
        {"not a number", "<r><x>abc</x></r>", "//x", true},
        {"empty node set", "<r/>", "//x", true},
        {"string without digits", "<r/>", "'twelve'", true},
        {"above the 32-bit range", "<r/>", "1e20", false},
        {"below the 32-bit range", "<r/>", "-1e20", false},
        {"infinity", "<r/>", "1 div 0", false},
        {"largest value", "<r/>", "2147483647", false},
    };
    for (const auto &c : integers) {
        // The case is copied because the loop variable is gone by the time the action runs.
        auto evaluate = [c] {
            orvane::XmlDoc doc(
                xmlReadMemory(c.xml, static_cast<int>(std::string(c.xml).size()), "fixture.xml", nullptr, 0));
            orvane::XPathContext context(xmlXPathNewContext(doc.get()));
            int value = 77;
            evalXPathInt(context.get(), c.expression, &value);
        };
        // The final true matters most for rows with an empty list: without the demand for a
        // complete trace they would hold whatever was printed.
        if (c.isNaN) rows.push_back({std::string("an integer read: ") + c.name, evaluate, {nan}, {}, true});
        else rows.push_back({std::string("an integer read: ") + c.name, evaluate, {}, {}, true});
    }
    for (const char *expression : {"//x[", "/r/", "unknown-function()", "$undefined"}) {
        // The expected code is worked out now, while the table is built, by evaluating the same
        // expression once outside the helper.
        const std::string line = traceLine(
            "XPath error: Unable to eval xpath expression: " + std::to_string(libxml2CodeOf(expression)) + "\n");
        rows.push_back({std::string("a failed evaluation of ") + expression,
                        [expression] {
                            // 15 is the length in bytes of the literal, so a change to the text
                            // needs a change to the number.
                            orvane::XmlDoc doc(xmlReadMemory("<r><x>1</x></r>", 15, "fixture.xml", nullptr, 0));
                            orvane::XPathContext context(xmlXPathNewContext(doc.get()));
                            int value = 77;
                            evalXPathInt(context.get(), expression, &value);
                        },
                        {line}});
    }

    expectTraceRows(rows);
}

}  // namespace
