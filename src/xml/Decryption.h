// The XML Encryption parts of a parsed tree decrypted in place with a raw
// AES key, through xmlsec and its OpenSSL back end.
#pragma once

#include <libxml/tree.h>

namespace orvane::xml {

// How a decryption ended: every part decrypted, or the step that failed first.
enum class DecryptionOutcome {
    DONE,
    NO_CONTEXT,      // no encryption context or keys manager could be made
    KEY_NOT_LOADED,  // the bytes are no AES key (or none: a size below 1)
    KEY_NOT_NAMED,
    // A part did not decrypt, whatever the reason: another key, a key of
    // another size than its algorithm's, a broken part, a padding that does
    // not check out, a plaintext that is no XML, a type that cannot go back
    // into the tree, a reference out of the document. One outcome for all,
    // so that nothing tells them apart.
    NOT_DECRYPTED,
};

// Decrypts every EncryptedData element at or below i_pRoot with the
// i_iKeySize bytes of i_pKey, in document order, those inside a plaintext
// too. A part is decrypted with the key itself, or with the key that an
// EncryptedKey in its KeyInfo carries wrapped with it (AES key wrap); its
// cipher text is its CipherValue, or what a CipherReference names in the
// same document ("" or "#id", through XPath and base64 transforms). The key
// must have the size of the algorithm it serves, exactly.
//
// The first failure ends the decryption: the parts before it stay
// decrypted in the tree, the others encrypted. Nothing outside the document
// is read or fetched, and neither libxml2's nor xmlsec's error output
// reaches standard error while a part is decrypted (it would show the
// decrypted bytes, or tell a padding failure from a plaintext that is no XML).
DecryptionOutcome decryptParts(xmlNodePtr i_pRoot, const unsigned char *i_pKey, int i_iKeySize);

}  // namespace orvane::xml
