// Every parse of a whole tree that the library makes, one function for what
// the tree is for. Each parses with the parser context of xmlParseFile /
// xmlParseMemory, so that the process-wide defaults in force (xml/Defaults.h:
// entity substitution, external DTD loading, validation, blanks) apply
// exactly as there. Turning them into xmlReadFile options would not be the
// same parse: with the NOENT option libxml2 also fetches external entities,
// which xmlParseFile with substitution switched on leaves alone. Each
// answers null when the document does not parse (or the path is null).
#pragma once

#include "xml/Owners.h"

namespace orvane::xml {

// The file held for XPath reads. Names and short texts are interned in the
// document's dictionary and short texts kept inside their nodes, for the
// speed and size of xmllint's parse: the tree is only ever read, so where a
// text is stored is not seen.
XmlDoc parseFileForQueries(const char *i_szPath);

// The trees of the one-call operations, with no network access. Names and
// short texts are kept in the parser's dictionary as xmlReadMemory does,
// which saves an allocation and a free per node, and libxml2's
// 10,000,000-byte limit of a text node holds for every text. With
// i_bLongCipherValues the text of an XML Encryption CipherValue may be
// longer than the limit (the cipher text of a large encrypted element);
// every other limit and check stays.
XmlDoc parseFileForOperations(const char *i_szPath, bool i_bLongCipherValues);
// The same from a NUL-terminated text, the NUL included in the input.
// i_bSharedNames: names and short texts shared through the parser's
// dictionary, which a stylesheet compares fastest; a tree that is only
// dumped frees three times faster without.
XmlDoc parseTextForOperations(const char *i_szXml, bool i_bSharedNames = true);

// A document of the projection workflow: a data file or template whose
// header the streaming pass did not settle, a translated copy to validate,
// the translated source to transform. xmlParseFile itself.
XmlDoc parseFileForWorkflow(const char *i_szPath);

}  // namespace orvane::xml
