// Every parse of a whole tree that the library makes, one function for what
// the tree is for. Each parses with settings of its own (xml/Defaults.h),
// whatever libxml2's process-wide defaults say, and under the read policy
// (xml/ReadPolicy.h): the document may read external files at or under its
// own folder only, and a document that refers to anything else does not
// parse. Each answers null when the document does not parse (or the path
// is null).
#pragma once

#include "xml/Defaults.h"
#include "xml/Owners.h"

#include <string>
#include <vector>

namespace orvane::xml {

// The file held for XPath reads: entity references kept as nodes (external
// entities read), no external DTD. Names and short texts are interned in
// the document's dictionary and short texts kept inside their nodes, for
// the speed and size of xmllint's parse: the tree is only ever read, so
// where a text is stored is not seen.
XmlDoc parseFileForQueries(const char *i_szPath);

// The trees of the one-call operations: entity references replaced by their
// text, no external DTD. Names and short texts are kept in the parser's
// dictionary as xmlReadMemory does, which saves an allocation and a free per
// node, and libxml2's 10,000,000-byte limit of a text node holds for every
// text. With i_bLongCipherValues the text of an XML Encryption CipherValue
// may be longer than the limit (the cipher text of a large encrypted
// element); every other limit and check stays.
XmlDoc parseFileForOperations(const char *i_szPath, bool i_bLongCipherValues);
// The same from a NUL-terminated text, the NUL included in the input. A
// text has no folder: it may read no external file. i_bSharedNames: names
// and short texts shared through the parser's dictionary, which a
// stylesheet compares fastest; a tree that is only dumped frees three times
// faster without.
XmlDoc parseTextForOperations(const char *i_szXml, bool i_bSharedNames = true);

// A document of the projection workflow: a data file or template whose
// header the streaming pass did not settle, a translated copy to validate,
// the translated source to transform. Besides its own folder it may read
// under i_vFolders (a work copy, those of the document it was made from).
XmlDoc parseFileForWorkflow(const char *i_szPath, const std::vector<std::string> &i_vFolders,
                            ParseSettings i_eSettings);

}  // namespace orvane::xml
