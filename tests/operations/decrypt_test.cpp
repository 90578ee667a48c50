// Decryption of XML Encryption parts in place: the whole tree comes back in
// the clear, or the first failure ends the operation; neither the key nor a
// plaintext ever reaches the trace.
#include "operations/Decrypt.h"
#include "operations/EncryptFixture.h"
#include "support/TestSupport.h"

#include "frame/Trace.h"
#include "xml/Owners.h"

#include <gtest/gtest.h>

namespace orvane::test {
namespace {

class DecryptTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_pSession = new XmlsecSession(); }
    static void TearDownTestSuite() {
        delete s_pSession;
        s_pSession = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(s_pSession->started());
        g_iDebug = 0;
    }
    void TearDown() override { g_iDebug = 0; }

    // Writes the fixture, decrypts it and hands back the answer, the dump of
    // the tree (empty without one) and the trace.
    struct Outcome {
        bool ok = false;
        std::string dump;
        std::string trace;
    };
    Outcome decryptText(const std::string &xml, const std::string &key) {
        writeFile(m_dir.file("in.xml"), xml);
        return decryptFile(m_dir.file("in.xml"), reinterpret_cast<const unsigned char *>(key.data()),
                           static_cast<int>(key.size()));
    }
    Outcome decryptFile(const std::string &path, const unsigned char *key, int keySize) {
        Outcome outcome;
        xmlDocPtr raw = nullptr;
        {
            g_iDebug = 1;
            StderrCapture capture;
            outcome.ok = operations::decrypt(path.c_str(), key, keySize, &raw);
            g_iDebug = 0;
            outcome.trace = capture.text();
        }
        XmlDoc doc(raw);
        if (doc != nullptr) outcome.dump = dumpDocument(doc.get());
        return outcome;
    }

    TempDir m_dir;
    static XmlsecSession *s_pSession;
};
XmlsecSession *DecryptTest::s_pSession = nullptr;

TEST_F(DecryptTest, DocumentWithoutEncryptedPartsComesBackUnchanged) {
    std::string key = makeKey(16);
    Outcome outcome = decryptText(kProject, key);
    EXPECT_TRUE(outcome.ok);
    EXPECT_BYTES_EQ(canonicalDump(kProject), outcome.dump);
}

TEST_F(DecryptTest, EveryAesModeAndBothTypesDecryptInPlace) {
    const struct {
        const char *name;
        const char *xpath;
        const xmlChar *type;
    } kTargets[] = {
        {"Element", "//Secret", xmlSecTypeEncElement},
        {"Content", "//Settings", xmlSecTypeEncContent},
        {"root element", "/Project", xmlSecTypeEncElement},
    };
    for (const Cipher &cipher : kCiphers) {
        for (const auto &target : kTargets) {
            SCOPED_TRACE(std::string(cipher.name) + " " + target.name);
            std::string key = makeKey(cipher.keySize);
            std::string encrypted = encryptNode(kProject, target.xpath, key, cipher.method(), target.type);
            ASSERT_NE("", encrypted);
            ASSERT_EQ(std::string::npos, encrypted.find("Hidden value"));
            Outcome outcome = decryptText(encrypted, key);
            EXPECT_TRUE(outcome.ok) << outcome.trace;
            EXPECT_BYTES_EQ(canonicalDump(kProject), outcome.dump);
        }
    }
}

TEST_F(DecryptTest, EncryptedPartInsideAPlaintextIsDecryptedToo) {
    std::string key = makeKey(32);
    std::string inner = encryptNode(kProject, "//Secret", key, aes256Cbc());
    std::string outer = encryptNode(inner, "//Settings", key, aes256Gcm());
    ASSERT_NE("", outer);
    Outcome outcome = decryptText(outer, key);
    EXPECT_TRUE(outcome.ok) << outcome.trace;
    EXPECT_BYTES_EQ(canonicalDump(kProject), outcome.dump);
}

TEST_F(DecryptTest, ManyPartsInEveryPositionAllComeBack) {
    // Parts side by side, last of their parent, nested, and Content parts:
    // the search must find each one once.
    std::string xml = "<Project><Settings>";
    for (int i = 0; i < 60; ++i) xml += "<P n=\"" + std::to_string(i) + "\"><V>" + std::to_string(i) + "</V></P>";
    xml += "<Only>only text</Only></Settings><Tail><Last>end</Last></Tail></Project>";
    std::string key = makeKey(16);
    std::string encrypted = encryptNode(xml, "//Only", key, aes128Cbc(), xmlSecTypeEncContent);
    for (int i = 0; i < 60 && !encrypted.empty(); i += 2)
        encrypted = encryptNode(encrypted, ("//P[@n='" + std::to_string(i) + "']/V").c_str(), key);
    for (int i = 0; i < 60 && !encrypted.empty(); i += 3)
        encrypted = encryptNode(encrypted, ("//P[@n='" + std::to_string(i) + "']").c_str(), key);
    if (!encrypted.empty()) encrypted = encryptNode(encrypted, "//Last", key);
    if (!encrypted.empty()) encrypted = encryptNode(encrypted, "//Tail", key, aes128Cbc(), xmlSecTypeEncContent);
    ASSERT_NE("", encrypted);
    Outcome outcome = decryptText(encrypted, key);
    EXPECT_TRUE(outcome.ok) << outcome.trace;
    EXPECT_BYTES_EQ(canonicalDump(xml), outcome.dump);
}

TEST_F(DecryptTest, PartUnderAnotherKeyStopsWithThePartlyDecryptedTree) {
    std::string key = makeKey(16), other = makeKey(16, 'a');
    std::string first = encryptNode(kProject, "//Name", key);
    std::string both = encryptNode(first, "//Data", other);
    ASSERT_NE("", both);
    Outcome outcome = decryptText(both, key);
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(std::string::npos, outcome.dump.find("<Name>Alpha</Name>"));
    EXPECT_EQ(std::string::npos, outcome.dump.find("<Row>"));
    EXPECT_NE(std::string::npos, outcome.dump.find("EncryptedData"));
}

TEST_F(DecryptTest, KeysThatCannotDecryptAreRefused) {
    std::string key = makeKey(32);
    std::string encrypted = encryptNode(kProject, "//Secret", key, aes256Cbc());
    ASSERT_NE("", encrypted);
    writeFile(m_dir.file("in.xml"), encrypted);
    const struct {
        const char *name;
        int size;
    } kCases[] = {
        {"shorter than the algorithm's key", 16},
        {"empty", 0},
        {"negative size", -1},
    };
    std::string longer = key + makeKey(8, 'a');
    for (const auto &item : kCases) {
        SCOPED_TRACE(item.name);
        Outcome outcome =
            decryptFile(m_dir.file("in.xml"), reinterpret_cast<const unsigned char *>(longer.data()), item.size);
        EXPECT_FALSE(outcome.ok);
        EXPECT_NE("", outcome.dump) << "the parsed tree goes to the caller";
    }
}

TEST_F(DecryptTest, InputsThatGiveNoTree) {
    writeFile(m_dir.file("broken.xml"), "<Project><Open></Project>");
    std::string key = makeKey(16);
    const auto *bytes = reinterpret_cast<const unsigned char *>(key.data());
    const struct {
        const char *name;
        std::string path;
        const unsigned char *key;
    } kCases[] = {
        {"missing file", m_dir.file("absent.xml"), bytes},
        {"not well-formed", m_dir.file("broken.xml"), bytes},
        {"empty path", "", bytes},
        {"null key", m_dir.file("broken.xml"), nullptr},
    };
    for (const auto &item : kCases) {
        SCOPED_TRACE(item.name);
        Outcome outcome = decryptFile(item.path, item.key, 16);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ("", outcome.dump);
    }
    xmlDocPtr doc = nullptr;
    EXPECT_FALSE(operations::decrypt(nullptr, bytes, 16, &doc));
    EXPECT_FALSE(operations::decrypt(m_dir.file("broken.xml").c_str(), bytes, 16, nullptr));
}

TEST_F(DecryptTest, PartThatCannotGoBackIntoTheTreeEndsTheOperation) {
    std::string key = makeKey(16);
    std::string encrypted = appendEncryptedBinary(kProject, "raw bytes", key);
    ASSERT_NE("", encrypted);
    Outcome outcome = decryptText(encrypted, key);
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE("", outcome.dump) << "the parsed tree goes to the caller";
}

// A plaintext that is no XML (what a wrong key gives when its padding
// happens to check out) fails the decryption, and none of its bytes reach
// standard error: neither through libxml2's parser errors nor otherwise.
TEST_F(DecryptTest, PlaintextThatIsNoXmlFailsWithoutShowingIt) {
    std::string key = makeKey(16);
    for (const xmlChar *type : {xmlSecTypeEncElement, xmlSecTypeEncContent}) {
        SCOPED_TRACE(reinterpret_cast<const char *>(type));
        std::string encrypted = appendEncryptedBinary(kProject, "<Leak>plain-bytes-7f3a</Lea", key, type);
        ASSERT_NE("", encrypted);
        Outcome outcome = decryptText(encrypted, key);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(std::string::npos, outcome.trace.find("plain-bytes-7f3a")) << outcome.trace;
        EXPECT_BYTES_EQ("\nXML: Error: decryption failed\n", withoutXmlsecLines(outcome.trace));
        EXPECT_NE(std::string::npos, outcome.dump.find("<Name>Alpha</Name>"));
    }
}

TEST_F(DecryptTest, KeyNeverReachesTheTrace) {
    std::string key = makeKey(16);
    std::string encrypted = encryptNode(kProject, "//Secret", key);
    Outcome good = decryptText(encrypted, key);
    Outcome bad = decryptText(encrypted, makeKey(24, 'a'));
    EXPECT_TRUE(good.ok);
    EXPECT_FALSE(bad.ok);
    for (const std::string &trace : {good.trace, bad.trace}) {
        EXPECT_EQ(std::string::npos, trace.find(key.substr(0, 8))) << trace;
        EXPECT_EQ(std::string::npos, trace.find(makeKey(24, 'a').substr(0, 8))) << trace;
    }
}

TEST_F(DecryptTest, ElementLargerThanTheTextNodeLimitDecrypts) {
    // 8 MB of plaintext is more than 10,000,000 bytes of base64 cipher text.
    std::string xml = "<Project><Big>" + std::string(8 * 1024 * 1024, 'x') + "</Big><After>ok</After></Project>";
    std::string key = makeKey(16);
    std::string encrypted = encryptNode(xml, "//Big", key);
    ASSERT_GT(encrypted.size(), 10000000u);
    Outcome outcome = decryptText(encrypted, key);
    EXPECT_TRUE(outcome.ok) << outcome.trace.substr(0, 2000);
    EXPECT_EQ(canonicalDump(xml).size(), outcome.dump.size());
    EXPECT_TRUE(outcome.dump == canonicalDump(xml));
}

TEST_F(DecryptTest, LongTextOutsideACipherValueIsStillRefused) {
    std::string key = makeKey(16);
    std::string encrypted = encryptNode(kProject, "//Secret", key);
    ASSERT_NE("", encrypted);
    encrypted.insert(encrypted.find("</Project>"), "<Note>" + std::string(10000001, 'n') + "</Note>");
    Outcome outcome = decryptText(encrypted, key);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ("", outcome.dump);
}

TEST_F(DecryptTest, ExponentialEntityExpansionIsStillRefused) {
    std::string dtd = entityBomb();
    std::string key = makeKey(16);
    std::string encrypted = encryptNode("<Project><Secret>s</Secret></Project>", "//Secret", key);
    ASSERT_NE("", encrypted);
    std::size_t rootAt = encrypted.find("<Project");
    std::string bomb = encrypted.substr(0, rootAt) + dtd + encrypted.substr(rootAt);
    bomb.insert(bomb.find("</Project>"), "<Bomb>&l9;</Bomb>");
    Outcome outcome = decryptText(bomb, key);
    EXPECT_FALSE(outcome.ok);
    EXPECT_LT(outcome.dump.size(), 1000000u);
}

TEST_F(DecryptTest, ExponentialEntityExpansionInsideAPlaintextIsRefused) {
    // The DTD declares the entities in the clear; only the encrypted part
    // refers to them, so the document parse itself never expands them.
    std::string key = makeKey(16);
    std::string xml = entityBomb() + "<Project><Secret><Bomb>&l9;</Bomb></Secret><After>ok</After></Project>";
    std::string encrypted = encryptNode(xml, "//Secret", key);
    ASSERT_NE("", encrypted);
    ASSERT_EQ(std::string::npos, encrypted.find("&l9;"));
    Outcome outcome = decryptText(encrypted, key);
    EXPECT_FALSE(outcome.ok);
    EXPECT_LT(outcome.dump.size(), 1000000u);
}

TEST_F(DecryptTest, FileEncryptedByTheXmlsecCommandDecrypts) {
    std::string data = sourceDir() + "/tests/operations/data/";
    std::string key = readFile(data + "xmlsec1-key.bin");
    ASSERT_EQ(32u, key.size());
    Outcome outcome = decryptFile(data + "xmlsec1-encrypted.xml", reinterpret_cast<const unsigned char *>(key.data()),
                                  static_cast<int>(key.size()));
    EXPECT_TRUE(outcome.ok) << outcome.trace;
    EXPECT_BYTES_EQ(canonicalDump(readFile(data + "xmlsec1-plain.xml")), outcome.dump);
}

}  // namespace
}  // namespace orvane::test
