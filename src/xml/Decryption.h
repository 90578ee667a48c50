// The XML Encryption parts of a parsed tree decrypted in place with a raw
// AES key, through xmlsec and its OpenSSL back end.
#pragma once

#include <libxml/tree.h>

namespace orvane::xml {

// How a decryption ended: every part decrypted, or the step that failed first.
enum class DecryptionOutcome {
    DONE,
    NO_CONTEXT,      // no encryption context could be made
    KEY_NOT_LOADED,  // the bytes are no AES key (or none: a size below 1)
    KEY_NOT_NAMED,
    NOT_DECRYPTED,  // a wrong key, a broken part, a plaintext that is no XML
    NOT_REPLACED,   // a part of neither type Element nor Content stays in the tree
};

// Decrypts every EncryptedData element at or below i_pRoot with the
// i_iKeySize bytes of i_pKey, in document order, those inside a plaintext
// too. The first failure ends the decryption: the parts before it stay
// decrypted in the tree, the others encrypted. Nothing the document names is
// fetched, and libxml2's error output stays off standard error while a
// plaintext is parsed back into the tree (it would show the decrypted bytes).
DecryptionOutcome decryptParts(xmlNodePtr i_pRoot, const unsigned char *i_pKey, int i_iKeySize);

}  // namespace orvane::xml
