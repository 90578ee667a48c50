// Decryption on any document and key. Layout: one byte that picks the key
// size (below 0xC0: 16, 24 or 32 bytes; from 0xC0 up: that value minus 0xC0,
// so 0 to 63 bytes, sizes xmlsec must refuse included), the key bytes, then
// the document. The seeds hold EncryptedData made by xmlsec1 with known keys:
// with the key itself, with a session key wrapped in EncryptedKey elements
// (kw-aes), with cipher text elsewhere in the document (CipherReference "" or
// "#id" with XPath and base64 transforms), and parts that must fail (a key
// longer than its algorithm's, plaintexts that are no XML, no type).
#include "FuzzSupport.h"

#include <cstdlib>
#include <cstring>

using namespace orvane::fuzz;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    library();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const Exports &api = library();
    Reader in(data, size);
    std::uint8_t choice = in.byte();
    static const std::size_t kSizes[] = {16, 24, 32};
    std::size_t keySize = choice < 0xC0 ? kSizes[choice % 3] : static_cast<std::size_t>(choice - 0xC0);
    std::string key = in.bytes(keySize);
    std::string document = in.rest();
    std::string file = scratchPath("encrypted.xml");
    writeFile(file, reinterpret_cast<const std::uint8_t *>(document.data()), document.size());
    const auto *keyBytes = reinterpret_cast<const unsigned char *>(key.data());
    int keyLength = static_cast<int>(key.size());

    if (api.XPath_OpenEx(file.c_str(), keyBytes, keyLength) == 1) {
        int value = 0;
        api.XPath_GetIntEx("count(//*)", &value);
        char text[32];
        std::memset(text, 0, sizeof text);
        api.XPath_GetStringEx("string(/*)", text, sizeof text, 0);
        if (text[sizeof text - 1] != 0) std::abort();
    }
    api.XPath_Close();

    // Every fourth input also goes the whole decrypt-and-project road.
    if ((choice & 0x3) == 0) {
        std::string xsl = installDir() + "/Modeles/identity.xsl";
        std::string output = scratchPath("decrypted.out");
        api.DecryptProjectXMLEx(file.c_str(), xsl.c_str(), keyBytes, keyLength, output.c_str(), (choice >> 2) & 1);
    }
    return 0;
}
