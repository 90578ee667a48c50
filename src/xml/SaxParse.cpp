#include "xml/SaxParse.h"

#include "xml/Owners.h"

#include <libxml/parserInternals.h>

namespace orvane::xml {

int parseFileWithSax(const char *i_szPath, const xmlSAXHandler &i_handler, void *i_pRun, bool i_bSubstituteEntities) {
    if (i_szPath == nullptr) return -1;
    ParserContext context(xmlCreateFileParserCtxt(i_szPath));
    if (context == nullptr || context->sax == nullptr) return -1;
    // What the process-wide default gives a new context, for this one only.
    if (i_bSubstituteEntities) {
        context->replaceEntities = 1;
        context->options |= XML_PARSE_NOENT;
    }
    // The context's own table takes the callbacks: it is freed with the
    // context, and the caller's table is never written.
    *context->sax = i_handler;
    context->_private = i_pRun;
    xmlParseDocument(context.get());
    // The document node and DTD that libxml2's own SAX2 callbacks kept up
    // to date along the way.
    XmlDoc partial(context->myDoc);
    context->myDoc = nullptr;
    if (context->wellFormed) return 0;
    return context->errNo != 0 ? context->errNo : -1;
}

}  // namespace orvane::xml
