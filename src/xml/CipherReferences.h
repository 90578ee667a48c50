// A part whose cipher text lies elsewhere in its document: a CipherReference
// with the URI "" (the document) or "#id" (the element of that ID), and the
// transforms of the W3C interoperability vectors, XPath filters and then a
// base64 decoding. Any other URI would have xmlsec read a file or fetch from
// the network, and is never read.
#pragma once

#include <libxml/tree.h>

#include <string>

namespace orvane::xml {

// True when the reference points into the document and names its cipher
// text with XPath filters followed by at most one base64 decoding, so that
// readCipherReference may read it.
bool isReadableReference(xmlNodePtr i_pReference);

// The cipher text that the reference names, as a CipherValue holds it
// (base64); false when it cannot be read (no element of that ID, a filter
// that fails). xmlsec resolves the URI and runs the XPath filters up to the
// canonical bytes of what they select: a chain that goes on from those bytes
// to a base64 decoding or a cipher inside xmlsec loses a buffer whenever a
// later step fails, which a wrong key makes them do.
bool readCipherReference(xmlNodePtr i_pReference, std::string &o_cipherValue);

// A CipherValue holding the text in the place of the reference for the
// object's life, so that xmlsec decrypts the part from its value. The
// reference is put back unless the part went with its plaintext.
class CipherValueInstead {
public:
    CipherValueInstead(xmlNodePtr i_pReference, const std::string &i_cipherValue);
    ~CipherValueInstead();
    CipherValueInstead(const CipherValueInstead &) = delete;
    CipherValueInstead &operator=(const CipherValueInstead &) = delete;
    bool placed() const { return m_pValue != nullptr; }
    // The part, and the CipherValue in it, have been replaced by the plaintext.
    void partReplaced() { m_pValue = nullptr; }

private:
    xmlNodePtr m_pReference;
    xmlNodePtr m_pValue = nullptr;
};

}  // namespace orvane::xml
