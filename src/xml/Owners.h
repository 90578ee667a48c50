// Owning wrappers for libxml2, libxslt and xmlsec objects: whatever an
// operation parses or obtains is freed on every way out.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/valid.h>
#include <libxml/xmlmemory.h>
#include <libxml/xpath.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <xmlsec/keys.h>
#include <xmlsec/xmlenc.h>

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
struct ValidContextFree {
    void operator()(xmlValidCtxtPtr context) const { xmlFreeValidCtxt(context); }
};
// An encryption context owns the key given to it.
struct EncCtxDestroy {
    void operator()(xmlSecEncCtxPtr context) const { xmlSecEncCtxDestroy(context); }
};
struct KeyDestroy {
    void operator()(xmlSecKeyPtr key) const { xmlSecKeyDestroy(key); }
};

using XmlDoc = std::unique_ptr<xmlDoc, XmlDocFree>;
using ParserContext = std::unique_ptr<xmlParserCtxt, ParserContextFree>;
using XPathContext = std::unique_ptr<xmlXPathContext, XPathContextFree>;
using XPathObject = std::unique_ptr<xmlXPathObject, XPathObjectFree>;
using XmlString = std::unique_ptr<xmlChar, XmlCharFree>;
using XsltStylesheet = std::unique_ptr<xsltStylesheet, XsltStylesheetFree>;
using XPathCompiled = std::unique_ptr<xmlXPathCompExpr, XPathCompiledFree>;
using ValidContext = std::unique_ptr<xmlValidCtxt, ValidContextFree>;
using EncCtx = std::unique_ptr<xmlSecEncCtx, EncCtxDestroy>;
using SecKey = std::unique_ptr<xmlSecKey, KeyDestroy>;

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
