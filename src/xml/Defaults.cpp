#include "xml/Defaults.h"

#include <libxml/SAX2.h>

namespace orvane::xml {

void useSettings(xmlParserCtxtPtr io_pContext, ParseSettings i_eSettings) {
    if (io_pContext == nullptr) return;
    int options = XML_PARSE_NOENT;
    if (i_eSettings == ParseSettings::SUBSTITUTED_WITH_DTD) options |= XML_PARSE_DTDLOAD;
    // libxml2 only ever adds to a context's options: those the process-wide
    // defaults gave it would stay (and a validation or substitution flag
    // among them decides whether external entities are read).
    io_pContext->options = 0;
    xmlCtxtUseOptions(io_pContext, options);
    // libxml2 reads an external entity on the substitution option and keeps
    // the reference as a node when the context does not replace it.
    if (i_eSettings == ParseSettings::REFERENCES_KEPT) io_pContext->replaceEntities = 0;
    // Blank text is text, as libxml2's own defaults have it, even where the
    // host made libxml2 drop it.
    if (io_pContext->sax != nullptr && io_pContext->sax->ignorableWhitespace == xmlSAX2IgnorableWhitespace)
        io_pContext->sax->ignorableWhitespace = xmlSAX2Characters;
}

}  // namespace orvane::xml
