// The SAX handler tables of the streaming rewrites (first handler version:
// startElement / endElement with qualified names) and the parser's message
// callbacks.
#pragma once

#include <libxml/parser.h>

// The translating copy: every event goes to C_FileWriter.
xmlSAXHandler *translationHandler();
// The modified copy: every event goes to C_FileModifier; an element's end
// also writes the nodes still to be created under it.
xmlSAXHandler *modificationHandler();
// The well-formedness check: only the message callbacks.
xmlSAXHandler *checkHandler();

void warningSAXHandler(void *i_pContext, const char *i_szFormat, ...);
void errorSAXHandler(void *i_pContext, const char *i_szFormat, ...);

// Entity substitution on and the no-network loader: process-wide defaults
// that stay in force once a rewrite has run.
void setRewriteDefaults();
