// Owning wrappers for libxml2 and libxslt objects: whatever an operation
// parses or obtains is freed on every way out.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlmemory.h>
#include <libxml/xpath.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>

#include <memory>

namespace orvane {

struct XmlDocFree {
    void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};
struct XPathContextFree {
    void operator()(xmlXPathContextPtr context) const { xmlXPathFreeContext(context); }
};
struct XPathObjectFree {
    void operator()(xmlXPathObjectPtr object) const { xmlXPathFreeObject(object); }
};
struct XmlCharFree {
    void operator()(xmlChar *text) const { xmlFree(text); }
};
struct XsltStylesheetFree {
    void operator()(xsltStylesheetPtr sheet) const { xsltFreeStylesheet(sheet); }
};
struct XPathCompiledFree {
    void operator()(xmlXPathCompExprPtr expression) const { xmlXPathFreeCompExpr(expression); }
};

struct ParserContextFree {
    void operator()(xmlParserCtxtPtr context) const { xmlFreeParserCtxt(context); }
};

using XmlDoc = std::unique_ptr<xmlDoc, XmlDocFree>;
using ParserContext = std::unique_ptr<xmlParserCtxt, ParserContextFree>;
using XPathContext = std::unique_ptr<xmlXPathContext, XPathContextFree>;
using XPathObject = std::unique_ptr<xmlXPathObject, XPathObjectFree>;
using XmlString = std::unique_ptr<xmlChar, XmlCharFree>;
using XsltStylesheet = std::unique_ptr<xsltStylesheet, XsltStylesheetFree>;
using XPathCompiled = std::unique_ptr<xmlXPathCompExpr, XPathCompiledFree>;

// Parses with a context its caller has prepared and hands over the document,
// or nothing when the document is not well-formed (the partial tree is freed).
inline xmlDocPtr takeParsedDocument(xmlParserCtxtPtr io_pContext) {
    xmlParseDocument(io_pContext);
    xmlDocPtr doc = io_pContext->myDoc;
    io_pContext->myDoc = nullptr;
    if (!io_pContext->wellFormed) {
        xmlFreeDoc(doc);
        return nullptr;
    }
    return doc;
}

}  // namespace orvane
