// Decryption of a project file's XML Encryption parts with the host's AES key.
#pragma once

#include <libxml/tree.h>

namespace orvane::operations {

// Parses the file and decrypts every EncryptedData element in place with the
// raw AES key (i_iKeySize bytes). *o_ppDoc receives the tree as soon as it
// parsed, also when a later step fails; the caller frees it. Every failure
// after the argument checks is traced.
bool decrypt(const char *i_szPath, const unsigned char *i_pKey, int i_iKeySize, xmlDocPtr *o_ppDoc);

}  // namespace orvane::operations
