// The operations that answer the host with a memory buffer: a text projected
// through a stylesheet or translated in the tree, and the buffer given back.
#pragma once

namespace orvane::operations {

// Parses the NUL-terminated XML text, translates it in the tree when
// i_bTranslate, applies the stylesheet without parameters and hands the
// dump of the result to the host: libxml2's own buffer, freed through
// freeBuffer. On failure neither *o_pBuffer nor *o_pLength is written.
bool projectBuffer(const char *i_szXml, const char *i_szXsl, char **o_pBuffer, int *o_pLength, bool i_bTranslate);

// Parses the text, translates it in the tree and hands its dump to the host.
bool translateBuffer(const char *i_szXml, char **o_pBuffer, int *o_pLength);

// Frees a buffer of the two above and sets the host's pointer to null; false
// (and nothing freed) for a null address or a null pointer.
bool freeBuffer(char **io_pBuffer);

}  // namespace orvane::operations
