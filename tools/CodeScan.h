// The translation codes of a document, found where the library translates:
// in the texts (all the character data between two tags, comments or CDATA
// sections) and in the attribute values of elements not named xsl:..., when
// the text begins with a code after its leading white space. Within such a
// text every code counts, as the lexicon companion replaces every one.
#pragma once

#include "tools/XmlFiles.h"

#include <functional>
#include <string>
#include <vector>

namespace orvane::tool {

struct CodeUse {
    std::string token;     // the code as written, "@P12" (or "@P12." when a full stop follows)
    std::string id;        // its unit id: the token without '@' and a trailing '.' or '-': "P12"
    std::string location;  // "/Survey/Title" for a text, "/Survey/Item/@label" for an attribute
};

// True when the text, after its leading white space, begins with a code the
// library hands to the translation companion.
bool beginsWithCode(const std::string &i_text);
bool beginsWithCode(const char *i_pText, std::size_t i_length);
// The codes of one text, in order.
std::vector<CodeUse> codesOfText(const std::string &i_text, const std::string &i_location);
// Streams through the file (constant memory) and calls i_onCode for every
// code; false with libxml2's first error when the file does not parse.
bool scanCodes(const std::string &i_path, const std::function<void(const CodeUse &)> &i_onCode, XmlError &o_error);
// The same over a document in memory.
bool scanCodesInMemory(const std::string &i_bytes, const std::function<void(const CodeUse &)> &i_onCode,
                       XmlError &o_error);
// A quick look at raw bytes: false when they hold nothing that reads as a
// code ('@' and a code letter), so that no code can have stayed in them.
bool mayHoldCodes(const char *i_pBytes, std::size_t i_length);
bool fileMayHoldCodes(const std::string &i_path);
// Orders unit ids as a translator reads them: P2 before P10.
bool naturalLess(const std::string &i_left, const std::string &i_right);

}  // namespace orvane::tool
