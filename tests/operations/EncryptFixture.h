// Encrypted fixtures made in the tests themselves with xmlsec's encryption
// API: a document goes in as text, the same document with one element (or
// its content) replaced by an EncryptedData comes out.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <xmlsec/base64.h>
#include <xmlsec/crypto.h>
#include <xmlsec/openssl/crypto.h>
#include <xmlsec/templates.h>
#include <xmlsec/xmlenc.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <string>

namespace orvane::test {

// xmlsec with its OpenSSL back end, started and stopped around a scope.
class XmlsecSession {
public:
    XmlsecSession() {
        xmlInitParser();
        m_bStarted = xmlSecInit() >= 0 && xmlSecCryptoAppInit(nullptr) >= 0 && xmlSecCryptoInit() >= 0;
    }
    ~XmlsecSession() {
        xmlSecCryptoShutdown();
        xmlSecCryptoAppShutdown();
        xmlSecShutdown();
    }
    XmlsecSession(const XmlsecSession &) = delete;
    XmlsecSession &operator=(const XmlsecSession &) = delete;
    bool started() const { return m_bStarted; }

private:
    bool m_bStarted = false;
};

struct Cipher {
    const char *name;
    xmlSecTransformId (*method)();
    std::size_t keySize;
};

inline xmlSecTransformId aes128Cbc() { return xmlSecOpenSSLTransformAes128CbcId; }
inline xmlSecTransformId aes192Cbc() { return xmlSecOpenSSLTransformAes192CbcId; }
inline xmlSecTransformId aes256Cbc() { return xmlSecOpenSSLTransformAes256CbcId; }
inline xmlSecTransformId aes128Gcm() { return xmlSecOpenSSLTransformAes128GcmId; }
inline xmlSecTransformId aes192Gcm() { return xmlSecOpenSSLTransformAes192GcmId; }
inline xmlSecTransformId aes256Gcm() { return xmlSecOpenSSLTransformAes256GcmId; }

inline const Cipher kCiphers[] = {
    {"aes128-cbc", aes128Cbc, 16}, {"aes192-cbc", aes192Cbc, 24}, {"aes256-cbc", aes256Cbc, 32},
    {"aes128-gcm", aes128Gcm, 16}, {"aes192-gcm", aes192Gcm, 24}, {"aes256-gcm", aes256Gcm, 32},
};

// A project whose parts the tests encrypt: a name, a secret with an
// attribute of another namespace, data rows.
inline const char kProject[] =
    "<?xml version=\"1.0\"?>\n"
    "<Project xmlns:a=\"urn:a\"><Settings><Name>Alpha</Name><Secret a:level=\"2\">Hidden value</Secret></Settings>"
    "<Data><Row>1</Row><Row>2</Row></Data></Project>\n";

// A key of the given size whose bytes are printable, so a test can look for
// it in a trace.
inline std::string makeKey(std::size_t size, char first = 'K') {
    std::string key;
    for (std::size_t i = 0; i < size; ++i) key += static_cast<char>(first + static_cast<char>(i % 20));
    return key;
}

inline std::string dumpDocument(xmlDocPtr doc) {
    xmlChar *bytes = nullptr;
    int size = 0;
    xmlDocDumpMemory(doc, &bytes, &size);
    std::string text(reinterpret_cast<char *>(bytes), static_cast<std::size_t>(size));
    xmlFree(bytes);
    return text;
}

// The document reparsed and dumped: what a decrypted tree must dump as.
inline std::string canonicalDump(const std::string &xml) {
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "fixture.xml", nullptr, XML_PARSE_NOENT);
    if (doc == nullptr) return "(not well-formed)";
    std::string text = dumpDocument(doc);
    xmlFreeDoc(doc);
    return text;
}

inline xmlSecKeyPtr readAesKey(const std::string &key) {
    return xmlSecKeyReadMemory(xmlSecOpenSSLKeyDataAesId, reinterpret_cast<const xmlSecByte *>(key.data()),
                               static_cast<xmlSecSize>(key.size()));
}

// Encrypts the first node selected by `xpath`: the element itself (type
// Element) or its content (type Content). Empty text when anything fails.
inline std::string encryptNode(const std::string &xml, const char *xpath, const std::string &key,
                               xmlSecTransformId method = xmlSecOpenSSLTransformAes128CbcId,
                               const xmlChar *type = xmlSecTypeEncElement) {
    std::string out;
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "fixture.xml", nullptr, XML_PARSE_HUGE);
    if (doc == nullptr) return out;
    xmlXPathContextPtr xpathContext = xmlXPathNewContext(doc);
    xmlXPathRegisterNs(xpathContext, BAD_CAST "xenc", xmlSecEncNs);
    xmlXPathObjectPtr found = xmlXPathEvalExpression(BAD_CAST xpath, xpathContext);
    xmlNodePtr node = (found != nullptr && found->nodesetval != nullptr && found->nodesetval->nodeNr > 0)
                          ? found->nodesetval->nodeTab[0]
                          : nullptr;
    // Encrypting an element frees it: the node set must go before.
    xmlXPathFreeObject(found);
    xmlSecEncCtxPtr context = xmlSecEncCtxCreate(nullptr);
    xmlNodePtr encrypted = xmlSecTmplEncDataCreate(doc, method, nullptr, type, nullptr, nullptr);
    if (node != nullptr && context != nullptr && encrypted != nullptr &&
        xmlSecTmplEncDataEnsureCipherValue(encrypted) != nullptr) {
        xmlNodePtr keyInfo = xmlSecTmplEncDataEnsureKeyInfo(encrypted, nullptr);
        xmlSecTmplKeyInfoAddKeyName(keyInfo, BAD_CAST "CurrentKey");
        context->encKey = readAesKey(key);
        if (context->encKey != nullptr && xmlSecEncCtxXmlEncrypt(context, encrypted, node) >= 0) {
            encrypted = nullptr;  // now in the tree
            out = dumpDocument(doc);
        }
    }
    if (encrypted != nullptr) xmlFreeNode(encrypted);
    if (context != nullptr) xmlSecEncCtxDestroy(context);
    xmlXPathFreeContext(xpathContext);
    xmlFreeDoc(doc);
    return out;
}

// Appends to the root an EncryptedData holding `data` as it is. Of no type,
// xmlsec decrypts it but cannot put it back into the tree; of type Element
// or Content, xmlsec parses `data` back into the tree.
inline std::string appendEncryptedBinary(const std::string &xml, const std::string &data, const std::string &key,
                                         const xmlChar *type = nullptr) {
    std::string out;
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "fixture.xml", nullptr, 0);
    if (doc == nullptr) return out;
    xmlSecEncCtxPtr context = xmlSecEncCtxCreate(nullptr);
    xmlNodePtr encrypted =
        xmlSecTmplEncDataCreate(doc, xmlSecOpenSSLTransformAes128CbcId, nullptr, type, nullptr, nullptr);
    if (context != nullptr && encrypted != nullptr && xmlSecTmplEncDataEnsureCipherValue(encrypted) != nullptr) {
        context->encKey = readAesKey(key);
        if (context->encKey != nullptr &&
            xmlSecEncCtxBinaryEncrypt(context, encrypted, reinterpret_cast<const xmlSecByte *>(data.data()),
                                      static_cast<xmlSecSize>(data.size())) >= 0) {
            xmlAddChild(xmlDocGetRootElement(doc), encrypted);
            encrypted = nullptr;
            out = dumpDocument(doc);
        }
    }
    if (encrypted != nullptr) xmlFreeNode(encrypted);
    if (context != nullptr) xmlSecEncCtxDestroy(context);
    xmlFreeDoc(doc);
    return out;
}

// A DTD whose entity l9 expands to a billion "lol"s, for a document to put
// before its root.
inline std::string entityBomb() {
    std::string dtd = "<!DOCTYPE Project [<!ENTITY l0 \"lol\">";
    for (int i = 1; i <= 9; ++i) {
        dtd += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j) dtd += "&l" + std::to_string(i - 1) + ";";
        dtd += "\">";
    }
    return dtd + "]>";
}

// The text of the last CipherValue of an encrypted document, and the
// document with another text in its place.
inline std::string lastCipherValue(const std::string &xml) {
    std::size_t start = xml.rfind("<CipherValue>");
    std::size_t end = xml.rfind("</CipherValue>");
    if (start == std::string::npos || end == std::string::npos || end < start) return std::string();
    return xml.substr(start + 13, end - start - 13);
}
inline std::string withLastCipherValue(const std::string &xml, const std::string &value) {
    std::size_t start = xml.rfind("<CipherValue>") + 13;
    return xml.substr(0, start) + value + xml.substr(xml.rfind("</CipherValue>"));
}

// Appends to the root an AES-128-CBC part of type Element whose padding
// never checks out under `key`: "<a/>" is one block padded with 12 bytes,
// and the last byte of the IV is changed so that the last byte of the
// decrypted block reads 0xFF, more than a block can pad.
inline std::string appendBrokenPadding(const std::string &xml, const std::string &key) {
    std::string encrypted = appendEncryptedBinary(xml, "<a/>", key, xmlSecTypeEncElement);
    std::string value = lastCipherValue(encrypted);
    xmlSecByte bytes[64];
    xmlSecSize size = 0;
    if (value.empty() || xmlSecBase64Decode_ex(BAD_CAST value.c_str(), bytes, sizeof bytes, &size) < 0 || size != 32)
        return std::string();
    bytes[15] ^= 12 ^ 0xFF;
    xmlChar *text = xmlSecBase64Encode(bytes, size, 0);
    std::string broken = withLastCipherValue(encrypted, reinterpret_cast<const char *>(text));
    xmlFree(text);
    return broken;
}

// The captured standard error without the error lines that xmlsec writes
// itself ("func=..."), where nothing silences them.
inline std::string withoutXmlsecLines(const std::string &captured) {
    std::string kept;
    std::size_t at = 0;
    while (at < captured.size()) {
        std::size_t end = captured.find('\n', at);
        end = end == std::string::npos ? captured.size() : end + 1;
        if (captured.compare(at, 5, "func=") != 0) kept += captured.substr(at, end - at);
        at = end;
    }
    return kept;
}

}  // namespace orvane::test
