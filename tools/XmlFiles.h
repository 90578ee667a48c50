// libxml2 in the command: owners, parses that keep libxml2's first error
// with its line and column instead of printing it, and the messages the
// library's libxml2 and libxslt would print on standard error.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <memory>
#include <string>

namespace orvane::tool {

struct DocumentFree {
    void operator()(xmlDoc *i_pDoc) const { xmlFreeDoc(i_pDoc); }
};
struct XPathContextFree {
    void operator()(xmlXPathContext *i_pContext) const { xmlXPathFreeContext(i_pContext); }
};
struct XPathObjectFree {
    void operator()(xmlXPathObject *i_pObject) const { xmlXPathFreeObject(i_pObject); }
};
struct XPathExpressionFree {
    void operator()(xmlXPathCompExpr *i_pExpression) const { xmlXPathFreeCompExpr(i_pExpression); }
};
struct XmlStringFree {
    void operator()(xmlChar *i_pText) const { xmlFree(i_pText); }
};
using Document = std::unique_ptr<xmlDoc, DocumentFree>;
using XPathContext = std::unique_ptr<xmlXPathContext, XPathContextFree>;
using XPathObject = std::unique_ptr<xmlXPathObject, XPathObjectFree>;
using XPathExpression = std::unique_ptr<xmlXPathCompExpr, XPathExpressionFree>;
using XmlString = std::unique_ptr<xmlChar, XmlStringFree>;

// libxml2's first error of a parse: "line 3, column 7: Opening and ending
// tag mismatch: r line 1 and x".
struct XmlError {
    int line = 0;
    int column = 0;
    std::string message;
    bool found() const { return !message.empty(); }
    std::string text() const;
};

// The options of every parse of the command: nothing from the network,
// entities replaced as the library replaces them, no external DTD.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOENT;

// The command reads documents itself (to explain a failure, to extract or
// check codes, to list paths) under the library's own rules: external
// entities and DTDs only from regular files at or under the document's
// folder (none for bytes from memory), never from the network, a device, a
// FIFO or /proc; and no element with more than 10,000 attributes, whose
// check would hold libxml2 for minutes. Every parse below follows them.
// An element beyond the limit, said as a parse error, or empty.
std::string attributeProblem(const std::string &i_path, const std::string *i_pBytes);

// A whole tree; null with the first error when the file does not parse.
Document parseFile(const std::string &i_path, XmlError &o_error, int i_options = kParseOptions);
Document parseMemory(const std::string &i_bytes, XmlError &o_error, int i_options = kParseOptions);
// The first error of a streaming pass over the file (constant memory);
// nothing found when it is well-formed.
XmlError firstError(const std::string &i_path);

// The external reads of the parses made while it lives follow the rules
// above for the document at i_path (no folder for an empty path).
class ReadsOfDocument {
public:
    explicit ReadsOfDocument(const std::string &i_path);
    ~ReadsOfDocument();
    ReadsOfDocument(const ReadsOfDocument &) = delete;
    ReadsOfDocument &operator=(const ReadsOfDocument &) = delete;

private:
    xmlExternalEntityLoader m_pfnPrevious;
};

// A streaming pass of libxml2's parser over a file, or over bytes when
// i_pBytes is given. The handler's own callbacks get the parser context,
// whose _private holds i_pState; libxml2's handlers for the document type
// and its entities are filled in where the handler has none, and errors go
// to o_error (the first one). False when the document does not parse.
bool streamDocument(const std::string &i_path, const std::string *i_pBytes, xmlSAXHandler i_handler, void *i_pState,
                    XmlError &o_error);

// libxml2's and libxslt's messages for standard error are kept here instead
// (and also printed with --verbose): the library's failures then stay one
// line, and the failure line can quote them.
void catchLibraryMessages(bool i_bPrintToo);
void clearLibraryMessages();
// The first lines of the messages kept since the last clear, joined by
// "; ", empty when none.
std::string firstLibraryMessage();

// The text of a node (XPath string value), and an attribute of an element.
std::string textOf(const xmlNode *i_pNode);
std::string attributeOf(const xmlNode *i_pElement, const char *i_szName);
// The name as written: "prefix:local" or "local".
std::string qualifiedName(const xmlNode *i_pNode);

}  // namespace orvane::tool
