// Cipher text held elsewhere in the document: a CipherReference with the
// URI "" (the document, filtered by an XPath transform) or "#id" (the
// element of that ID), and a base64 transform, as the W3C interoperability
// vectors write it. Any other URI is refused without being read.
#include "operations/DecryptFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvane::test {
namespace {

const char kProject[] = "<?xml version=\"1.0\"?>\n"
                        "<Project xmlns:rep=\"urn:repository\"><Settings><Secret>Hidden value</Secret></Settings>"
                        "<rep:Store/></Project>\n";

const char kXPathTransform[] = "http://www.w3.org/TR/1999/REC-xpath-19991116";
const char kBase64Transform[] = "http://www.w3.org/2000/09/xmldsig#base64";

std::string transform(const char *algorithm, const std::string &xpath = std::string()) {
    std::string open =
        std::string("<ds:Transform xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\" Algorithm=\"") + algorithm + "\"";
    if (xpath.empty()) return open + "/>";
    return open + "><ds:XPath xmlns:rep=\"urn:repository\">" + xpath + "</ds:XPath></ds:Transform>";
}

// The reference itself: URI (null for none) and transforms.
std::string cipherReference(const char *uri, const std::string &transforms) {
    std::string reference = "<CipherReference";
    if (uri != nullptr) reference += std::string(" URI=\"") + uri + "\"";
    if (transforms.empty()) return reference + "/>";
    return reference + "><Transforms>" + transforms + "</Transforms></CipherReference>";
}

// The encrypted document with the cipher text of its part moved into
// <rep:CipherValue {idAttribute}="example1"> of rep:Store, and the reference
// in the part's CipherData instead.
std::string referencing(const std::string &encrypted, const std::string &reference,
                        const std::string &idAttribute = "Id") {
    std::string cipherText = lastCipherValue(encrypted);
    if (cipherText.empty()) return std::string();
    std::size_t start = encrypted.rfind("<CipherValue>");
    std::size_t end = encrypted.rfind("</CipherValue>") + 14;
    std::string xml = encrypted.substr(0, start) + reference + encrypted.substr(end);
    std::size_t store = xml.find("<rep:Store/>");
    return xml.substr(0, store) + "<rep:Store><rep:CipherValue " + idAttribute + "=\"example1\">" + cipherText +
           "</rep:CipherValue></rep:Store>" + xml.substr(store + 12);
}

const std::string kSelectByXPath =
    transform(kXPathTransform, "self::text()[parent::rep:CipherValue[@Id=\"example1\"]]");
const std::string kOwnText = transform(kXPathTransform, "self::text()");
const std::string kBase64 = transform(kBase64Transform);
// A stylesheet that writes the cipher text out: xmlsec would run it.
const std::string kXslt = "<ds:Transform xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\" "
                          "Algorithm=\"http://www.w3.org/TR/1999/REC-xslt-19991116\">"
                          "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" "
                          "xmlns:rep=\"urn:repository\"><xsl:output method=\"text\"/>"
                          "<xsl:template match=\"/\"><xsl:value-of select=\"//rep:CipherValue\"/></xsl:template>"
                          "</xsl:stylesheet></ds:Transform>";

// What the document must dump as once decrypted: the plaintext in its
// place, the store of cipher text left as it was.
std::string decryptedWithStore(const std::string &referencingXml) {
    std::size_t store = referencingXml.find("<rep:Store>");
    std::size_t storeEnd = referencingXml.find("</rep:Store>") + 12;
    std::string plain = kProject;
    std::size_t empty = plain.find("<rep:Store/>");
    return canonicalDump(plain.substr(0, empty) + referencingXml.substr(store, storeEnd - store) +
                         plain.substr(empty + 12));
}

class CipherReferences : public DecryptTest {};

TEST_F(CipherReferences, ReferencesIntoTheDocumentDecrypt) {
    const struct {
        const char *name;
        const char *uri;
        std::string transforms;
        std::string idAttribute;
        const xmlChar *type;
    } kCases[] = {
        {"the document, filtered by XPath", "", kSelectByXPath + kBase64, "Id", xmlSecTypeEncElement},
        {"no URI: the document too", nullptr, kSelectByXPath + kBase64, "Id", xmlSecTypeEncElement},
        {"#id, its text", "#example1", kOwnText + kBase64, "Id", xmlSecTypeEncElement},
        {"#id of an ID attribute", "#example1", kOwnText + kBase64, "ID", xmlSecTypeEncElement},
        {"#id of an id attribute", "#example1", kOwnText + kBase64, "id", xmlSecTypeEncElement},
        {"#id, a part of type Content", "#example1", kOwnText + kBase64, "Id", xmlSecTypeEncContent},
    };
    for (const auto &item : kCases) {
        SCOPED_TRACE(item.name);
        std::string key = makeKey(16);
        const char *target = item.type == xmlSecTypeEncContent ? "//Settings" : "//Secret";
        std::string xml = referencing(encryptNode(kProject, target, key, aes128Cbc(), item.type),
                                      cipherReference(item.uri, item.transforms), item.idAttribute);
        ASSERT_NE("", xml);
        ASSERT_EQ(std::string::npos, xml.find("Hidden value"));
        ASSERT_EQ(std::string::npos, xml.find("<CipherValue>")) << "the part holds no cipher text of its own";
        Outcome outcome = decryptText(xml, key);
        EXPECT_TRUE(outcome.ok) << outcome.trace;
        EXPECT_EQ("", outcome.trace);
        EXPECT_BYTES_EQ(decryptedWithStore(xml), outcome.dump);
    }
}

TEST_F(CipherReferences, EveryAesModeDecryptsByReference) {
    for (const Cipher &cipher : kCiphers) {
        SCOPED_TRACE(cipher.name);
        std::string key = makeKey(cipher.keySize);
        std::string xml = referencing(encryptNode(kProject, "//Secret", key, cipher.method()),
                                      cipherReference("#example1", kOwnText + kBase64));
        ASSERT_NE("", xml);
        Outcome outcome = decryptText(xml, key);
        EXPECT_TRUE(outcome.ok) << outcome.trace;
        EXPECT_BYTES_EQ(decryptedWithStore(xml), outcome.dump);
    }
}

// The Id attribute is an ID while its part decrypts, and none after: the
// tree answers id() as it was parsed. An ID that the DTD declares stays one.
TEST_F(CipherReferences, IdsAreAsParsedAfterwards) {
    std::string key = makeKey(16);
    std::string xml =
        referencing(encryptNode(kProject, "//Secret", key), cipherReference("#example1", kOwnText + kBase64));
    ASSERT_NE("", xml);
    const std::string declared = "<!DOCTYPE Project [<!ATTLIST rep:CipherValue Id ID #IMPLIED>]>\n";
    const struct {
        const char *name;
        std::string xml;
        int ids;  // how many elements id('example1') finds afterwards
    } kCases[] = {
        {"an Id attribute", xml, 0},
        {"an Id attribute the DTD declares as an ID", xml.insert(xml.find("<Project"), declared), 1},
    };
    for (const auto &item : kCases) {
        SCOPED_TRACE(item.name);
        writeFile(m_dir.file("in.xml"), item.xml);
        xmlDocPtr raw = nullptr;
        EXPECT_TRUE(operations::decrypt(m_dir.file("in.xml").c_str(),
                                        reinterpret_cast<const unsigned char *>(key.data()),
                                        static_cast<int>(key.size()), &raw));
        XmlDoc doc(raw);
        ASSERT_NE(nullptr, doc);
        XPathContext context(xmlXPathNewContext(doc.get()));
        XPathObject found(xmlXPathEvalExpression(BAD_CAST "id('example1')", context.get()));
        ASSERT_NE(nullptr, found);
        EXPECT_EQ(item.ids, found->nodesetval != nullptr ? found->nodesetval->nodeNr : 0);
    }
}

// A part read by reference that does not decrypt fails like any other, and
// its reference is in the tree as it was (under the sanitizers, xmlsec would
// also lose a buffer on each of these, were its chain to run from the
// document to the cipher in one go).
TEST_F(CipherReferences, FailingReferencesLeaveThePartAsItWas) {
    std::string key = makeKey(16);
    std::string encrypted = encryptNode(kProject, "//Secret", key);
    std::string gcm = encryptNode(kProject, "//Secret", key, aes128Gcm());
    ASSERT_NE("", encrypted);
    ASSERT_NE("", gcm);
    std::string broken = lastCipherValue(encrypted);
    broken[5] = ']';
    const struct {
        const char *name;
        std::string xml;
        std::string key;
    } kCases[] = {
        {"#id, another key", referencing(encrypted, cipherReference("#example1", kOwnText + kBase64)),
         makeKey(16, 'a')},
        {"the document, another key", referencing(encrypted, cipherReference("", kSelectByXPath + kBase64)),
         makeKey(16, 'a')},
        {"#id, AES-GCM under another key", referencing(gcm, cipherReference("#example1", kOwnText + kBase64)),
         makeKey(16, 'a')},
        {"#id, no base64 text",
         referencing(withLastCipherValue(encrypted, broken), cipherReference("#example1", kOwnText + kBase64)), key},
        {"#id, the element's markup as the cipher text", referencing(encrypted, cipherReference("#example1", "")), key},
        {"an XPath filter that does not parse",
         referencing(encrypted, cipherReference("", transform(kXPathTransform, "self::[") + kBase64)), key},
    };
    for (const auto &item : kCases) {
        SCOPED_TRACE(item.name);
        ASSERT_NE("", item.xml);
        Outcome outcome = decryptText(item.xml, item.key);
        EXPECT_FALSE(outcome.ok);
        EXPECT_BYTES_EQ(kPartFailure, outcome.trace);
        EXPECT_BYTES_EQ(canonicalDump(item.xml), outcome.dump);
    }
}

// A socket that listens on the loopback: a fetch would connect to it.
class Listener {
public:
    Listener() {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            listen(m_fd, 8) != 0 || getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_iPort = ntohs(address.sin_port);
    }
    ~Listener() {
        if (m_fd >= 0) close(m_fd);
    }
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;
    int port() const { return m_iPort; }
    // True when someone connected.
    bool connected() const {
        pollfd waiting{m_fd, POLLIN, 0};
        return poll(&waiting, 1, 0) > 0;
    }

private:
    int m_fd = -1;
    int m_iPort = 0;
};

// Nothing outside the document is read: the referenced file holds the very
// cipher text of the part, so that a part that decrypted would show it was
// read; the listener would see a fetch from the network.
TEST_F(CipherReferences, ReferencesOutOfTheDocumentAreRefusedWithoutBeingRead) {
    Listener listener;
    ASSERT_NE(0, listener.port());
    std::string key = makeKey(16);
    std::string encrypted = encryptNode(kProject, "//Secret", key);
    ASSERT_NE("", encrypted);
    writeFile(m_dir.file("cipher.b64"), lastCipherValue(encrypted));
    const std::string url = "http://127.0.0.1:" + std::to_string(listener.port()) + "/cipher.b64";
    const std::string file = "file://" + m_dir.file("cipher.b64");
    const struct {
        const char *name;
        std::string uri;
        std::string transforms;
    } kCases[] = {
        {"a file beside the document", "cipher.b64", kBase64},
        {"a file by its absolute URI", file, kBase64},
        {"a file with a fragment", "cipher.b64#example1", kBase64},
        {"the network", url, kBase64},
        {"an XPointer", "#xpointer(id('example1'))", kOwnText + kBase64},
        {"the whole document as an XPointer", "#xpointer(/)", kSelectByXPath + kBase64},
        {"a name that would reshape the XPointer", "#example1')|id('example1", kOwnText + kBase64},
        {"an empty name", "#", kOwnText + kBase64},
        {"a name no element has", "#example2", kOwnText + kBase64},
        {"an XSLT transform", "", kXslt + kBase64},
    };
    for (const auto &item : kCases) {
        SCOPED_TRACE(item.name);
        std::string xml = referencing(encrypted, cipherReference(item.uri.c_str(), item.transforms));
        ASSERT_NE("", xml);
        Outcome outcome = decryptText(xml, key);
        EXPECT_FALSE(outcome.ok);
        EXPECT_BYTES_EQ(kPartFailure, outcome.trace);
        EXPECT_EQ(std::string::npos, outcome.dump.find("Hidden value"));
        EXPECT_FALSE(listener.connected());
    }
}

}  // namespace
}  // namespace orvane::test
