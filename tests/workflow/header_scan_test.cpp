// The streaming read of the XML_InfosGenerales header against the XPath reads
// of the whole tree that it stands for: whenever the pass answers, each value
// is the one the tree gives; documents it does not settle alone are declined.
#include "support/TestSupport.h"
#include "workflow/HeaderScan.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <string>

using namespace orvane::test;

namespace {

// What the tree answers for an expression, as a string value.
std::string treeValue(xmlXPathContextPtr context, const char *expression) {
    // The form of the expression matters. A path ending in text() gives a node set, whose string
    // value is that of its first node in document order, so later text nodes are ignored. Wrapping
    // the element in string() joins all the text below it. An empty node set gives an empty string
    // in both cases.
    xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST expression, context);
    xmlChar *text = xmlXPathCastToString(result);
    std::string value = text != nullptr ? reinterpret_cast<const char *>(text) : "";
    // The cast returns a newly allocated string that belongs to the caller. It is released here,
    // after its bytes have been copied, and separately from the result object.
    xmlFree(text);
    xmlXPathFreeObject(result);
    return value;
}

// A row holds no expected values. Those are taken from the tree when the test runs, so a row only
// has to state whether the pass is able to answer.
struct Case {
    const char *name;
    const char *document;
    bool settled;  // the pass answers alone
};

// The documents aim at places where reading in one pass could differ from the tree. In the row of
// split values, the comment ends the first text node, so application is "A" and not "AB", while
// formatSortie, read with string(), joins its parts to "123". The nested formatSortie values give
// "21", the inner text coming before the outer. Rows marked false must be declined whatever values
// they hold.
const Case kCases[] = {
    {"plain header",
     "<doc><XML_InfosGenerales><application> App </application><formatSortie>2.9</formatSortie>"
     "<typeFichier>7</typeFichier><version>2.0</version></XML_InfosGenerales><img src=\"a.png\"/></doc>",
     true},
    {"values split by a comment, a CDATA section and an element",
     "<doc><XML_InfosGenerales><application>A<!-- c -->B</application><version><![CDATA[1.5]]>x</version>"
     "<formatSortie>1<b>2</b><![CDATA[3]]></formatSortie><typeFichier> 4 <!--x-->5</typeFichier>"
     "</XML_InfosGenerales></doc>",
     true},
    {"text after a child element, entities and character references",
     "<doc><XML_InfosGenerales><application><x>no</x>a &amp; b &#233;</application>"
     "<version>&lt;2&gt;</version></XML_InfosGenerales></doc>",
     true},
    {"the first header in document order, and one below another element",
     "<doc><a><XML_InfosGenerales><typeFichier>3</typeFichier></XML_InfosGenerales></a>"
     "<XML_InfosGenerales><application>second</application><typeFichier>9</typeFichier>"
     "</XML_InfosGenerales></doc>",
     true},
    {"an empty application, then one with text",
     "<doc><XML_InfosGenerales><application/><application>later</application></XML_InfosGenerales></doc>", true},
    {"children of other elements do not count",
     "<doc><XML_InfosGenerales><other><application>no</application></other></XML_InfosGenerales>"
     "<application>no</application></doc>",
     true},
    {"elements in a namespace do not count",
     "<doc xmlns:n=\"urn:n\"><n:XML_InfosGenerales><application>no</application></n:XML_InfosGenerales>"
     "<XML_InfosGenerales xmlns=\"urn:d\"><application>no</application></XML_InfosGenerales>"
     "<XML_InfosGenerales><n:application>no</n:application><application>yes</application></XML_InfosGenerales>"
     "<img xmlns=\"urn:x\" src=\"ns.png\"/><img n:src=\"ns.png\"/><img src=\"plain.png\"/></doc>",
     true},
    {"an img without src, an empty src, the IMG fallback",
     "<doc><img/><img src=\"\"/><img src=\"late.png\"/><IMG src=\" B.png \"/></doc>", true},
    {"nested formatSortie values",
     "<doc><XML_InfosGenerales><formatSortie><XML_InfosGenerales><formatSortie>2</formatSortie>"
     "</XML_InfosGenerales>1</formatSortie></XML_InfosGenerales></doc>",
     true},
    {"a typeFichier inside the first formatSortie comes first",
     "<doc><XML_InfosGenerales><formatSortie>3<XML_InfosGenerales><typeFichier>5</typeFichier>"
     "</XML_InfosGenerales></formatSortie><typeFichier>6</typeFichier></XML_InfosGenerales></doc>",
     true},
    {"no header at all", "<doc><a>text</a></doc>", true},
    {"a template",
     "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"><xsl:variable name=\"i\">"
     "<XML_InfosGenerales><formatSortie>4</formatSortie><typeFichier>7</typeFichier><version>2</version>"
     "</XML_InfosGenerales></xsl:variable><xsl:template match=\"/\"><img src=\"logo.png\"/></xsl:template>"
     "</xsl:stylesheet>",
     true},
    {"a document type declaration", "<!DOCTYPE doc [<!ENTITY e \"x\">]><doc><img src=\"&e;\"/></doc>", false},
    {"an entity in an image path", "<doc><img src=\"a&amp;b.png\"/></doc>", false},
    {"not well-formed", "<doc><XML_InfosGenerales></doc>", false},
    {"an undefined prefix", "<doc><p:a/></doc>", false},
    {"an xml:id attribute", "<doc><a xml:id=\"1x\"/></doc>", false},
};

TEST(HeaderScan, DeclinesAFileThatCannotBeRead) {
    TempDir dir;
    ScannedHeader header;
    // The temporary directory is new and nothing was written into it, so the path names no file. A
    // null path is declined in the same way.
    EXPECT_FALSE(scanHeader(dir.file("missing.xml").c_str(), header));
    EXPECT_FALSE(scanHeader(nullptr, header));
}

TEST(HeaderScan, AnswersWhatTheTreeAnswersOrDeclines) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("doc.xml");
        // The XML declaration must be the very first bytes of the file, which is why it is put in
        // front here and the rows start at their root element or document type.
        writeFile(path, std::string("<?xml version=\"1.0\"?>\n") + c.document + "\n");
        ScannedHeader header;
        const bool settled = scanHeader(path.c_str(), header);
        // Checked in both directions: declining a document that should be settled is a failure,
        // just as answering one that should be declined.
        EXPECT_EQ(settled, c.settled);
        // A declined document promises nothing about the header's values, and some of these rows
        // are not well-formed, so there would be no tree to compare with.
        if (!settled) continue;
        xmlDocPtr doc = xmlParseFile(path.c_str());
        // Asserted because the XPath context below needs a document; after a failed parse the
        // remaining comparisons would mean nothing.
        ASSERT_NE(doc, nullptr);
        xmlXPathContextPtr context = xmlXPathNewContext(doc);
        // Application and version are compared by their first text node, the two below by the full
        // text of the first matching element. The scan has to follow both rules at once.
        EXPECT_EQ(header.sApplication, treeValue(context, "//XML_InfosGenerales/application/text()"));
        EXPECT_EQ(header.sVersion, treeValue(context, "//XML_InfosGenerales/version/text()"));
        EXPECT_EQ(header.sOutputFormat, treeValue(context, "string(//XML_InfosGenerales/formatSortie)"));
        EXPECT_EQ(header.sFileType, treeValue(context, "string(//XML_InfosGenerales/typeFichier)"));
        // The first src attribute counts, not the first img. An img without src is passed over,
        // but an empty src is a real answer and hides a later "late.png". XML names are
        // case-sensitive, so IMG is looked up separately.
        EXPECT_EQ(header.sImg, treeValue(context, "//img/@src"));
        EXPECT_EQ(header.sIMG, treeValue(context, "//IMG/@src"));
        // The context refers to the document, so it is released first.
        xmlXPathFreeContext(context);
        xmlFreeDoc(doc);
    }
}

}  // namespace
