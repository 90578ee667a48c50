// The document of an encrypted file in the clear, written by the command
// itself with xmlsec: the bytes the library's decrypt-and-project export
// writes through an identity stylesheet, without the second tree the
// stylesheet builds.
#pragma once

#include "tools/KeyOption.h"

#include <string>

namespace orvane::tool {

// Decrypts i_input with the key by the library's rules (the ciphertexts held
// in the file only, nothing the document names fetched, libxml2's limits
// kept, every EncryptedData found again after each decryption) and writes
// the document to i_output as the library's identity projection does: the
// declaration `<?xml version="1.0"?>`, no document type, CDATA as text,
// namespace declarations made once, non-ASCII attribute characters as
// references, CR LF line ends. False when the file is one this cannot
// settle alone (a document type, a node of another kind), when anything
// fails, or when the output cannot be written whole: the library's export
// then does the work, and its answer explains a failure. libxml2's messages
// of the file's parse reach the command's own only after a success.
bool writeDecrypted(const std::string &i_input, const Key &i_key, const std::string &i_output);

}  // namespace orvane::tool
