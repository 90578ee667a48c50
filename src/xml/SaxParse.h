// The streaming (SAX) parse of a file: libxml2 reads it and hands every event
// to a handler table; no tree is kept.
#pragma once

#include "xml/ReadPolicy.h"

#include <libxml/parser.h>

namespace orvane::xml {

// Reads the file at i_szPath with the callbacks of i_handler, which get the
// parser context as their context, so that they may call libxml2's own SAX2
// functions. Entity references are substituted (external entities read
// under the read policy, xml/ReadPolicy.h), no external DTD is read.
// i_pRun becomes the context's _private, which libxml2 also hands to the
// contexts in which it parses the content of entities: a callback finds its
// run there. Answers 0 when the whole file was read without error, else the
// parser's error number (-1 when the file cannot be opened, for an error
// without a number, and when the file refers to something the read policy
// refuses). i_eOrigin says whose bytes the file holds (xml/ReadPolicy.h).
int parseFileWithSax(const char *i_szPath, const xmlSAXHandler &i_handler, void *i_pRun,
                     DocumentOrigin i_eOrigin = DocumentOrigin::OUTSIDE);

}  // namespace orvane::xml
