// The AES ciphers of XML Encryption that the library decrypts and the
// command encrypts with, and what a failed decryption had against it.
#pragma once

#include "tools/KeyOption.h"
#include "tools/Messages.h"
#include "tools/Tool.h"

#include <string>
#include <vector>

namespace orvane::tool {

// xmlsec with its OpenSSL back end, started for the session's lifetime, in
// a process where the library has not started them (ORVANE_Init).
class XmlsecSession {
public:
    XmlsecSession();
    ~XmlsecSession();
    XmlsecSession(const XmlsecSession &) = delete;
    XmlsecSession &operator=(const XmlsecSession &) = delete;
    bool started() const { return m_bStarted; }

private:
    bool m_bStarted = false;
};

struct Cipher {
    const char *name;  // "aes256-gcm", as --cipher names it
    const char *uri;   // the EncryptionMethod Algorithm
    int keyBytes;
};
extern const Cipher kCiphers[6];
// AES key wrap, with which an EncryptedKey carries a part's own key.
extern const Cipher kKeyWraps[3];
const Cipher *cipherNamed(const std::string &i_name);
const Cipher *cipherOfAlgorithm(const std::string &i_uri);
const Cipher *keyWrapOfAlgorithm(const std::string &i_uri);

// An EncryptedData element of a file, as far as the key and the library's
// reading of it go.
struct EncryptedPart {
    std::string algorithm;              // of its EncryptionMethod
    std::vector<std::string> keyWraps;  // of the EncryptedKey elements of its KeyInfo
    std::string outsideReference;       // a CipherReference URI outside the document
};
// The EncryptedData elements of a file, in document order (empty when it
// has none); false with the reason when it does not parse.
bool encryptedParts(const std::string &i_path, std::vector<EncryptedPart> &o_parts, std::string &o_why);

// Why the library could not decrypt i_path with the key: the file (not
// well-formed, a cipher the key does not fit, cipher text outside the
// document), the key (its size, hex text in a key file), the output, or in
// the end the key itself. i_output empty when nothing was to be written.
Failure explainDecryption(const Tool &tool, const std::string &i_what, const std::string &i_path,
                          const std::string &i_shown, const Key &i_key, const std::string &i_output,
                          const std::string &i_library);

// The document of i_input in the clear, written to i_output by the library
// (ORVANE_DecryptProjectXMLEx through an identity stylesheet: the DOCTYPE is
// not kept, line ends are CR LF). False with the failure explained.
bool decryptThroughLibrary(Tool &tool, const std::string &i_what, const std::string &i_input,
                           const std::string &i_shown, const Key &i_key, const std::string &i_output,
                           Failure &o_failure);

}  // namespace orvane::tool
