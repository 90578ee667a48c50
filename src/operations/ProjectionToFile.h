// Projections of a data file into an output file: the file parsed or
// decrypted, translated in the tree or not, and put through a stylesheet.
#pragma once

namespace orvane::operations {

// Output mode 1 applies the stylesheet with the parameters and writes the
// result with libxml2's HTML serializer, translating the result when
// i_bTranslate; any other mode translates the source first when i_bTranslate
// and writes the result with the stylesheet's own output settings, without
// parameters. The output takes the whole result, or stays as it was (but
// for the empty output a stylesheet that does not load leaves in the second
// mode); an output that names the input, the stylesheet or a file of the
// installation is refused before anything is written. Nothing but the
// refusal and the output's name is traced.
bool projectFile(const char *i_szInput, const char *i_szXsl, const char *i_szOutput, int i_iOutputMode,
                 const char **i_pParameters, bool i_bTranslate);

// The same from a file decrypted with the host's raw AES key: the output
// checked first, the document decrypted, translated in the tree when
// i_bTranslate, and projected in the output mode without parameters. The
// first failure ends it, with the decryption's traces.
bool decryptAndProject(const char *i_szInput, const char *i_szXsl, const unsigned char *i_pKey, int i_iKeySize,
                       const char *i_szOutput, int i_iOutputMode, bool i_bTranslate);

}  // namespace orvane::operations
