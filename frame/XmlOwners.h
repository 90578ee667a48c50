// Owning wrappers for libxml2 and libxslt objects: whatever an operation
// parses or obtains is freed on every way out.
#pragma once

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

using XmlDoc = std::unique_ptr<xmlDoc, XmlDocFree>;
using XPathContext = std::unique_ptr<xmlXPathContext, XPathContextFree>;
using XPathObject = std::unique_ptr<xmlXPathObject, XPathObjectFree>;
using XmlString = std::unique_ptr<xmlChar, XmlCharFree>;
using XsltStylesheet = std::unique_ptr<xsltStylesheet, XsltStylesheetFree>;
using XPathCompiled = std::unique_ptr<xmlXPathCompExpr, XPathCompiledFree>;

}  // namespace orvane
