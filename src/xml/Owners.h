// Owning wrappers for libxml2 objects: whatever an operation parses or
// obtains is freed on every way out. The libxslt stylesheet and the xmlsec
// encryption context and keys have theirs in xml/Stylesheet, xml/Decryption
// and xml/HostKey, the only places that use those libraries.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/valid.h>
#include <libxml/xmlmemory.h>
#include <libxml/xpath.h>

#include <cstdio>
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
struct XPathCompiledFree {
    void operator()(xmlXPathCompExprPtr expression) const { xmlXPathFreeCompExpr(expression); }
};

struct ParserContextFree {
    void operator()(xmlParserCtxtPtr context) const { xmlFreeParserCtxt(context); }
};
struct ValidContextFree {
    void operator()(xmlValidCtxtPtr context) const { xmlFreeValidCtxt(context); }
};
struct XmlBufferFree {
    void operator()(xmlBufferPtr buffer) const { xmlBufferFree(buffer); }
};

using XmlDoc = std::unique_ptr<xmlDoc, XmlDocFree>;
using ParserContext = std::unique_ptr<xmlParserCtxt, ParserContextFree>;
using XPathContext = std::unique_ptr<xmlXPathContext, XPathContextFree>;
using XPathObject = std::unique_ptr<xmlXPathObject, XPathObjectFree>;
using XmlString = std::unique_ptr<xmlChar, XmlCharFree>;
using XPathCompiled = std::unique_ptr<xmlXPathCompExpr, XPathCompiledFree>;
using ValidContext = std::unique_ptr<xmlValidCtxt, ValidContextFree>;
using XmlBuffer = std::unique_ptr<xmlBuffer, XmlBufferFree>;

// A C stream that a parse reads or a save writes. A caller that must know
// whether the close succeeded (a full disk shows there) takes the stream
// back with release() and closes it itself.
struct FileClose {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileClose>;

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
