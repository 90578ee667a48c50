/*
 * Hashes the bytes in one OpenSSL call, then turns each digest byte into two hexadecimal digits.
 */
#include "xml/Digest.h"

#include <openssl/evp.h>

namespace orvane::xml {

std::string sha256Hex(const std::string &i_sBytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int iLength = 0;
    if (EVP_Digest(i_sBytes.data(), i_sBytes.size(), digest, &iLength, EVP_sha256(), nullptr) != 1)
        return std::string();
    static const char kDigits[] = "0123456789abcdef";
    std::string sHex;
    sHex.reserve(2 * iLength);
    for (unsigned int i = 0; i < iLength; ++i) {
        // High four bits first: byte 0x3a indexes 3, then 10, and gives "3a".
        sHex += kDigits[digest[i] >> 4];
        sHex += kDigits[digest[i] & 0x0F];
    }
    return sHex;
}

}  // namespace orvane::xml
