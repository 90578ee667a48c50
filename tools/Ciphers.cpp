#include "tools/Ciphers.h"

#include "tools/Diagnosis.h"
#include "tools/Scratch.h"
#include "tools/XmlFiles.h"

#include <libxml/xpathInternals.h>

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

}  // namespace

const Cipher kCiphers[6] = {
    {"aes128-cbc", "http://www.w3.org/2001/04/xmlenc#aes128-cbc", 16},
    {"aes192-cbc", "http://www.w3.org/2001/04/xmlenc#aes192-cbc", 24},
    {"aes256-cbc", "http://www.w3.org/2001/04/xmlenc#aes256-cbc", 32},
    {"aes128-gcm", "http://www.w3.org/2009/xmlenc11#aes128-gcm", 16},
    {"aes192-gcm", "http://www.w3.org/2009/xmlenc11#aes192-gcm", 24},
    {"aes256-gcm", "http://www.w3.org/2009/xmlenc11#aes256-gcm", 32},
};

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

bool encryptionAlgorithms(const std::string &i_path, std::vector<std::string> &o_algorithms, std::string &o_why) {
    o_algorithms.clear();
    XmlError error;
    Document document = parseFile(i_path, error, XML_PARSE_NONET);
    if (!document) {
        o_why = error.text();
        return false;
    }
    XPathContext context(xmlXPathNewContext(document.get()));
    if (!context) return true;
    xmlXPathRegisterNs(context.get(), reinterpret_cast<const xmlChar *>("e"),
                       reinterpret_cast<const xmlChar *>("http://www.w3.org/2001/04/xmlenc#"));
    XPathObject found(xmlXPathEvalExpression(reinterpret_cast<const xmlChar *>("//e:EncryptedData"), context.get()));
    if (!found || found->nodesetval == nullptr) return true;
    for (int i = 0; i < found->nodesetval->nodeNr; ++i) {
        std::string algorithm;
        for (const xmlNode *child = found->nodesetval->nodeTab[i]->children; child != nullptr; child = child->next)
            if (child->type == XML_ELEMENT_NODE &&
                xmlStrEqual(child->name, reinterpret_cast<const xmlChar *>("EncryptionMethod")))
                algorithm = attributeOf(child, "Algorithm");
        o_algorithms.push_back(algorithm);
    }
    return true;
}

Failure explainDecryption(const std::string &i_what, const std::string &i_path, const std::string &i_shown,
                          const Key &i_key, const std::string &i_output, const std::string &i_library) {
    Failure failure{i_what, "", "", i_library};
    failure.why = refusedReference(i_shown);
    if (!failure.why.empty()) {
        failure.remedy = "correct it and run again";
        return failure;
    }
    std::vector<std::string> algorithms;
    std::string why;
    if (!encryptionAlgorithms(i_path, algorithms, why)) {
        failure.why = i_shown + " is not well-formed XML (" + why + ")";
        failure.remedy = "correct it and run again";
        return failure;
    }
    const std::string hexHint =
        i_key.looksLikeHexText()
            ? "the key file holds hexadecimal text, not the raw key bytes: give that text with --key-env NAME, "
              "or turn the file into bytes with xxd -r -p"
            : std::string();
    for (const std::string &algorithm : algorithms) {
        const Cipher *cipher = cipherOfAlgorithm(algorithm);
        if (cipher == nullptr) {
            failure.why = i_shown + " is encrypted with " + (algorithm.empty() ? "no named algorithm" : algorithm) +
                          ", which is not one of AES-128, -192 or -256 in CBC or GCM with the key itself";
            return failure;
        }
        if (cipher->keyBytes != i_key.size()) {
            failure.why = "the key has " + std::to_string(i_key.size()) + " bytes, but " + i_shown +
                          " is encrypted with " + cipher->name + ", whose key has " + std::to_string(cipher->keyBytes) +
                          " bytes";
            failure.remedy = hexHint.empty() ? "give the key of " + i_shown : hexHint;
            return failure;
        }
    }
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
    }
    if (!algorithms.empty()) {
        failure.why = "the key does not decrypt " + i_shown +
                      ": it is not the key the file was encrypted with, or "
                      "the encrypted data is damaged";
        failure.remedy = hexHint.empty() ? "give the key of " + i_shown : hexHint;
    }
    return failure;
}

bool decryptThroughLibrary(Tool &tool, const std::string &i_what, const std::string &i_input,
                           const std::string &i_shown, const Key &i_key, const std::string &i_output,
                           Failure &o_failure) {
    std::string stylesheet, error;
    if (!Scratch::instance().file("identity.xsl", stylesheet, error) ||
        !writeWholeFile(stylesheet, kIdentityStylesheet, error)) {
        o_failure = {i_what, error, "", ""};
        return false;
    }
    clearLibraryMessages();
    if (tool.api.DecryptProjectXMLEx(i_input.c_str(), stylesheet.c_str(), i_key.data(), i_key.size(), i_output.c_str(),
                                     0))
        return true;
    o_failure = explainDecryption(i_what, i_input, i_shown, i_key, i_output, answeredZero("DecryptProjectXMLEx"));
    return false;
}

}  // namespace orvane::tool
