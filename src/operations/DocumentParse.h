// Parses as xmlParseFile / xmlParseMemory do (the process-wide defaults set
// by the operations apply: entity substitution, external DTD loading),
// with names and short texts kept in the parser's dictionary as
// xmlReadMemory does, which saves an allocation and a free per node, and
// with libxml2's 10,000,000-byte limit of a text node applied to every text.
#pragma once

#include <libxml/tree.h>

namespace orvane::operations {

// Null when the file does not parse. With i_bLongCipherValues the text of an
// XML Encryption CipherValue may be longer than the limit (the cipher text
// of a large encrypted element); every other limit and check stays.
xmlDocPtr parseDocumentFile(const char *i_szPath, bool i_bLongCipherValues);

// A NUL-terminated text, the NUL included in the input. Null when it does
// not parse.
// i_bSharedNames: names and short texts shared through the parser's
// dictionary, which a stylesheet compares fastest; a tree that is only
// dumped frees three times faster without.
xmlDocPtr parseDocumentText(const char *i_szXml, bool i_bSharedNames = true);

}  // namespace orvane::operations
