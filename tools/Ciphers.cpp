/*
 * Holds the tables of AES ciphers and key wraps, runs a decryption through the library, and works
 * out why one failed. decryptThroughLibrary writes an identity stylesheet to a scratch file and
 * calls the library; only when that call answers zero does it go on to explainDecryption. That
 * function has encryptedParts parse the input again, looks each algorithm up in the tables, and
 * compares key sizes before it turns to the output and finally to the key itself. XmlsecSession
 * stands apart from this path and keeps xmlsec started for as long as the object lives.
 */
#include "tools/Ciphers.h"

#include "tools/Diagnosis.h"
#include "tools/Scratch.h"
#include "tools/XmlFiles.h"

#include <libxml/xpathInternals.h>
// xmlsec's own header first: the others use its types.
#include <xmlsec/xmlsec.h>

#include <xmlsec/crypto.h>

namespace orvane::tool {
namespace {

// Copies every node and attribute: the projection of a decrypted tree
// through it is the tree itself (without its DOCTYPE).
const char kIdentityStylesheet[] =
    "<?xml version=\"1.0\"?>\n"
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
    "  <xsl:output method=\"xml\"/>\n"
    "  <xsl:template match=\"@*|node()\">\n"
    "    <xsl:copy><xsl:apply-templates select=\"@*|node()\"/></xsl:copy>\n"
    "  </xsl:template>\n"
    "</xsl:stylesheet>\n";

// The first child element of that name, or null.
const xmlNode *elementNamed(const xmlNode *i_pParent, const char *i_szName) {
    for (const xmlNode *child = i_pParent->children; child != nullptr; child = child->next)
        if (child->type == XML_ELEMENT_NODE && xmlStrEqual(child->name, reinterpret_cast<const xmlChar *>(i_szName)))
            return child;
    return nullptr;
}

}  // namespace

XmlsecSession::XmlsecSession() {
    // The && chain keeps the order xmlsec needs, core before crypto back end, and stops at the
    // first step that fails. started() is therefore true only when all four steps succeeded.
    m_bStarted =
        xmlSecInit() >= 0 && xmlSecCheckVersion() == 1 && xmlSecCryptoAppInit(nullptr) >= 0 && xmlSecCryptoInit() >= 0;
}

// Shuts down in the reverse order of the start, since the crypto layers rest on the core.
XmlsecSession::~XmlsecSession() {
    xmlSecCryptoShutdown();
    xmlSecCryptoAppShutdown();
    xmlSecShutdown();
}

// keyBytes is the cipher's bit size divided by 8, so aes192 has 24. explainDecryption compares it
// with the size of the user's key.
const Cipher kCiphers[6] = {
    {"aes128-cbc", "http://www.w3.org/2001/04/xmlenc#aes128-cbc", 16},
    {"aes192-cbc", "http://www.w3.org/2001/04/xmlenc#aes192-cbc", 24},
    {"aes256-cbc", "http://www.w3.org/2001/04/xmlenc#aes256-cbc", 32},
    {"aes128-gcm", "http://www.w3.org/2009/xmlenc11#aes128-gcm", 16},
    {"aes192-gcm", "http://www.w3.org/2009/xmlenc11#aes192-gcm", 24},
    {"aes256-gcm", "http://www.w3.org/2009/xmlenc11#aes256-gcm", 32},
};

// Kept apart from kCiphers because these algorithms encrypt a key, not content: one named as a
// part's own cipher must not be found by cipherOfAlgorithm.
const Cipher kKeyWraps[3] = {
    {"kw-aes128", "http://www.w3.org/2001/04/xmlenc#kw-aes128", 16},
    {"kw-aes192", "http://www.w3.org/2001/04/xmlenc#kw-aes192", 24},
    {"kw-aes256", "http://www.w3.org/2001/04/xmlenc#kw-aes256", 32},
};

// The three lookups match the whole string, case included, and give null for an unknown name. The
// result points into a static table, so callers keep it freely and never delete it.
const Cipher *cipherNamed(const std::string &i_name) {
    for (const Cipher &cipher : kCiphers)
        if (i_name == cipher.name) return &cipher;
    return nullptr;
}

const Cipher *cipherOfAlgorithm(const std::string &i_uri) {
    for (const Cipher &cipher : kCiphers)
        if (i_uri == cipher.uri) return &cipher;
    return nullptr;
}

const Cipher *keyWrapOfAlgorithm(const std::string &i_uri) {
    for (const Cipher &wrap : kKeyWraps)
        if (i_uri == wrap.uri) return &wrap;
    return nullptr;
}

bool encryptedParts(const std::string &i_path, std::vector<EncryptedPart> &o_parts, std::string &o_why) {
    o_parts.clear();
    XmlError error;
    // XML_PARSE_NONET keeps the parser from fetching anything over the network for a file that is
    // only being examined.
    Document document = parseFile(i_path, error, XML_PARSE_NONET);
    if (!document) {
        o_why = error.text();
        return false;
    }
    XPathContext context(xmlXPathNewContext(document.get()));
    if (!context) return true;
    // The prefix "e" belongs to the expression alone: XPath compares the namespace URI, so the
    // document may use another prefix or a default namespace.
    xmlXPathRegisterNs(context.get(), reinterpret_cast<const xmlChar *>("e"),
                       reinterpret_cast<const xmlChar *>("http://www.w3.org/2001/04/xmlenc#"));
    XPathObject found(xmlXPathEvalExpression(reinterpret_cast<const xmlChar *>("//e:EncryptedData"), context.get()));
    // libxml2 may give a null node set when nothing matches. That is a file without encrypted
    // parts, not an error, so o_parts stays empty.
    if (!found || found->nodesetval == nullptr) return true;
    for (int i = 0; i < found->nodesetval->nodeNr; ++i) {
        EncryptedPart part;
        for (const xmlNode *child = found->nodesetval->nodeTab[i]->children; child != nullptr; child = child->next) {
            if (child->type != XML_ELEMENT_NODE) continue;
            if (xmlStrEqual(child->name, reinterpret_cast<const xmlChar *>("EncryptionMethod")))
                part.algorithm = attributeOf(child, "Algorithm");
            // Each EncryptedKey directly under KeyInfo adds one entry, so keyWraps is empty
            // exactly when the part has no such key. explainDecryption takes that to mean the
            // user's key decrypts the part directly.
            if (xmlStrEqual(child->name, reinterpret_cast<const xmlChar *>("KeyInfo")))
                for (const xmlNode *key = child->children; key != nullptr; key = key->next)
                    if (key->type == XML_ELEMENT_NODE &&
                        xmlStrEqual(key->name, reinterpret_cast<const xmlChar *>("EncryptedKey")))
                        part.keyWraps.push_back(attributeOf(elementNamed(key, "EncryptionMethod"), "Algorithm"));
            if (xmlStrEqual(child->name, reinterpret_cast<const xmlChar *>("CipherData"))) {
                const xmlNode *reference = elementNamed(child, "CipherReference");
                // With the URI "#c1" outsideReference stays empty; with "cipher.bin" it becomes
                // "cipher.bin", and explainDecryption reports the part.
                std::string uri = attributeOf(reference, "URI");
                // The library reads "", "#name" and no URI: the document itself.
                if (reference != nullptr && !uri.empty() && uri[0] != '#') part.outsideReference = uri;
            }
        }
        o_parts.push_back(part);
    }
    return true;
}

// Causes are tried in a fixed order, and the first that applies fills in the failure and returns.
// The later ones lean on the earlier: blaming the output or the key makes sense only once the file
// parses and its algorithms fit the key size.
Failure explainDecryption(const Tool &tool, const std::string &i_what, const std::string &i_path,
                          const std::string &i_shown, const Key &i_key, const std::string &i_output,
                          const std::string &i_library) {
    Failure failure{i_what, "", "", i_library};
    failure.why = refusedReference(i_shown);
    if (!failure.why.empty()) {
        failure.remedy = "correct it and run again";
        return failure;
    }
    std::vector<EncryptedPart> parts;
    std::string why;
    if (!encryptedParts(i_path, parts, why)) {
        failure.why = i_shown + " is not well-formed XML (" + why + ")";
        failure.remedy = "correct it and run again";
        return failure;
    }
    // Hexadecimal text doubles the length: a 16-byte key becomes 32 characters, the size of an
    // AES-256 key. The size check can then pass, so the hint also serves the last message, where
    // the key simply does not decrypt.
    const std::string hexHint =
        i_key.looksLikeHexText()
            ? "the key file holds hexadecimal text, not the raw key bytes: give that text with --key-env NAME, "
              "or turn the file into bytes with xxd -r -p"
            : std::string();
    const std::string keyRemedy = hexHint.empty() ? "give the key of " + i_shown : hexHint;
    for (const EncryptedPart &part : parts) {
        if (!part.outsideReference.empty()) {
            failure.why = i_shown + " takes the cipher text of a part from " + part.outsideReference +
                          ", outside the document, which is never read";
            failure.remedy = "keep the cipher text in the document (a CipherValue, or a CipherReference to \"#id\")";
            return failure;
        }
        const Cipher *cipher = cipherOfAlgorithm(part.algorithm);
        if (cipher == nullptr) {
            failure.why = i_shown + " is encrypted with " +
                          (part.algorithm.empty() ? "no named algorithm" : part.algorithm) +
                          ", which is not one of AES-128, -192 or -256 in CBC or GCM";
            return failure;
        }
        // Without a wrapped key, the user's key must have the cipher's own size: 32 bytes against
        // aes128-cbc, which takes 16, ends here. A fitting size only rules this cause out, and the
        // loop goes on to the next part.
        if (part.keyWraps.empty()) {
            if (cipher->keyBytes != i_key.size()) {
                failure.why = "the key has " + std::to_string(i_key.size()) + " bytes, but " + i_shown +
                              " is encrypted with " + cipher->name + ", whose key has " +
                              std::to_string(cipher->keyBytes) + " bytes";
                failure.remedy = keyRemedy;
                return failure;
            }
            continue;
        }
        // The part's own key is wrapped: the key must fit one of the wraps.
        const Cipher *first = keyWrapOfAlgorithm(part.keyWraps.front());
        bool fits = false;
        // One fitting wrap is enough. A 16-byte key against kw-aes256 and then kw-aes128 fits
        // through the second. Algorithms missing from the table are passed over, and when none
        // fits the message names the first wrap.
        for (const std::string &algorithm : part.keyWraps) {
            const Cipher *wrap = keyWrapOfAlgorithm(algorithm);
            fits = fits || (wrap != nullptr && wrap->keyBytes == i_key.size());
        }
        if (fits) continue;
        if (first == nullptr) {
            failure.why = i_shown + " carries the key of a part wrapped with " +
                          (part.keyWraps.front().empty() ? "no named algorithm" : part.keyWraps.front()) +
                          ", which is not AES key wrap (kw-aes128, -192 or -256)";
            return failure;
        }
        failure.why = "the key has " + std::to_string(i_key.size()) + " bytes, but " + i_shown +
                      " carries the key of a part wrapped with " + first->name + ", whose key has " +
                      std::to_string(first->keyBytes) + " bytes";
        failure.remedy = keyRemedy;
        return failure;
    }
    // Reached only when no part has ruled the key out by its size. An empty i_output means nothing
    // was to be written, so the output cannot be the cause.
    if (!i_output.empty()) {
        std::string unwritable = unwritableOutput(i_output);
        if (!unwritable.empty()) {
            explainOutput(failure, i_output, false);
            return failure;
        }
        // The export writes nothing when the decryption fails: only a file
        // it began to write tells of a failed write.
        if (isRegularFile(i_output) && fileSize(i_output) > 0 && !malformedFile(i_output, i_output).empty()) {
            explainOutput(failure, i_output, true);
            return failure;
        }
        // An output the library could not write whole stays as it was: when
        // the key decrypts the file (in memory, held for XPath reads and let
        // go at once), the write is what failed.
        if (!parts.empty() && tool.api.XPath_OpenEx != nullptr &&
            tool.api.XPath_OpenEx(i_path.c_str(), i_key.data(), i_key.size()) == 1) {
            if (tool.api.XPath_Close != nullptr) tool.api.XPath_Close();
            explainUnfinishedWrite(failure, i_output);
            return failure;
        }
    }
    // What remains is a key of the right size that still fails. For a file without encrypted
    // parts, why stays empty and the failure carries only the library's answer in i_library.
    if (!parts.empty()) {
        failure.why = "the key does not decrypt " + i_shown +
                      ": it is not the key the file was encrypted with, or "
                      "the encrypted data is damaged";
        failure.remedy = keyRemedy;
    }
    return failure;
}

bool decryptThroughLibrary(Tool &tool, const std::string &i_what, const std::string &i_input,
                           const std::string &i_shown, const Key &i_key, const std::string &i_output,
                           Failure &o_failure) {
    std::string stylesheet, error;
    // The || chain writes the stylesheet only after the scratch file has its path; a failure of
    // either step ends the run before the library is called.
    if (!Scratch::instance().file("identity.xsl", stylesheet, error) ||
        !writeWholeFile(stylesheet, kIdentityStylesheet, error)) {
        o_failure = {i_what, error, "", ""};
        return false;
    }
    // Cleared just before the call, so that messages left by earlier calls are not taken for this
    // one's.
    clearLibraryMessages();
    if (tool.api.DecryptProjectXMLEx(i_input.c_str(), stylesheet.c_str(), i_key.data(), i_key.size(), i_output.c_str(),
                                     0))
        return true;
    o_failure = explainDecryption(tool, i_what, i_input, i_shown, i_key, i_output, answeredZero("DecryptProjectXMLEx"));
    return false;
}

}  // namespace orvane::tool
