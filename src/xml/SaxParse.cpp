#include "xml/SaxParse.h"

#include "xml/Defaults.h"
#include "xml/Owners.h"
#include "xml/ReadPolicy.h"

#include <libxml/parserInternals.h>

namespace orvane::xml {

int parseFileWithSax(const char *i_szPath, const xmlSAXHandler &i_handler, void *i_pRun, DocumentOrigin i_eOrigin) {
    if (i_szPath == nullptr) return -1;
    ReadScope scope({folderOf(i_szPath)}, {i_szPath}, i_eOrigin);
    ParserContext context(xmlCreateFileParserCtxt(i_szPath));
    if (context == nullptr || context->sax == nullptr) return -1;
    // The context's own table takes the callbacks: it is freed with the
    // context, and the caller's table is never written.
    *context->sax = i_handler;
    useSettings(context.get(), ParseSettings::SUBSTITUTED);
    context->_private = i_pRun;
    xmlParseDocument(context.get());
    // The document node and DTD that libxml2's own SAX2 callbacks kept up
    // to date along the way.
    XmlDoc partial(context->myDoc);
    context->myDoc = nullptr;
    if (scope.refused()) return -1;
    if (context->wellFormed) return 0;
    return context->errNo != 0 ? context->errNo : -1;
}

}  // namespace orvane::xml
