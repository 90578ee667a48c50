// The SAX handler tables of the streaming rewrites (first handler version:
// startElement / endElement with qualified names) and the parser's message
// callbacks.
#pragma once

#include <libxml/parser.h>

// The translating copy: every event goes to TranslatingWriter.
xmlSAXHandler *translationHandler();
// The modified copy: every event goes to ModifyingWriter; an element's end
// also writes the nodes still to be created under it.
xmlSAXHandler *modificationHandler();
// The well-formedness check: only the message callbacks.
xmlSAXHandler *checkHandler();

void warningSAXHandler(void *i_pContext, const char *i_szFormat, ...);
void errorSAXHandler(void *i_pContext, const char *i_szFormat, ...);
