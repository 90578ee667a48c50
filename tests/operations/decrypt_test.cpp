// Decryption of XML Encryption parts in place: the whole tree comes back in
// the clear, or the first failure ends the operation with its trace.
#include "operations/DecryptFixture.h"

namespace orvane::test {
namespace {

// The tests search the result for pieces of this text, such as "Hidden value",
// "<Name>Alpha</Name>" and "<Row>", so a change here must be carried into them. The prefix a is
// declared on the root but used on Secret, so a decrypted Secret has to find its namespace on an
// ancestor.
const char kProject[] =
    "<?xml version=\"1.0\"?>\n"
    "<Project xmlns:a=\"urn:a\"><Settings><Name>Alpha</Name><Secret a:level=\"2\">Hidden value</Secret></Settings>"
    "<Data><Row>1</Row><Row>2</Row></Data></Project>\n";

// Finding nothing to decrypt counts as success: the answer is true and the trace stays empty.
TEST_F(DecryptTest, DocumentWithoutEncryptedPartsComesBackUnchanged) {
    std::string key = makeKey(16);
    Outcome outcome = decryptText(kProject, key);
    EXPECT_TRUE(outcome.ok);
    EXPECT_BYTES_EQ(canonicalDump(kProject), outcome.dump);
    EXPECT_EQ("", outcome.trace);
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
    // Each cipher meets all three targets under a key of its own size. The root element is a case
    // apart, since decrypting it replaces the top node of the tree and not a child.
    for (const Cipher &cipher : kCiphers) {
        for (const auto &target : kTargets) {
            SCOPED_TRACE(std::string(cipher.name) + " " + target.name);
            std::string key = makeKey(cipher.keySize);
            std::string encrypted = encryptNode(kProject, target.xpath, key, cipher.method(), target.type);
            ASSERT_NE("", encrypted);
            // Without this check an encryption that did nothing would pass unnoticed, because a
            // document without encrypted parts also decrypts with success to the same dump.
            ASSERT_EQ(std::string::npos, encrypted.find("Hidden value"));
            Outcome outcome = decryptText(encrypted, key);
            EXPECT_TRUE(outcome.ok) << outcome.trace;
            EXPECT_BYTES_EQ(canonicalDump(kProject), outcome.dump);
        }
    }
}

// The outer plaintext itself holds an EncryptedData, which cannot be seen until Settings is
// decrypted, so the search has to go into what it has just put back. Both layers share one 32-byte
// key, as the operation takes only one, but use different modes.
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
    // The order runs from the inside out: once an element is encrypted, XPath can no longer reach
    // what was in it. An empty result skips the steps that follow and is reported by the ASSERT_NE
    // after them.
    std::string encrypted = encryptNode(xml, "//Only", key, aes128Cbc(), xmlSecTypeEncContent);
    // Encrypts V in the 30 even rows: 0, 2, 4 up to 58.
    for (int i = 0; i < 60 && !encrypted.empty(); i += 2)
        encrypted = encryptNode(encrypted, ("//P[@n='" + std::to_string(i) + "']/V").c_str(), key);
    // Encrypts the 20 rows whose number divides by 3. Rows 0, 6, 12 up to 54 are also even, so
    // these ten parts each hold the part made for their V, while a row such as 3 holds plain
    // content.
    for (int i = 0; i < 60 && !encrypted.empty(); i += 3)
        encrypted = encryptNode(encrypted, ("//P[@n='" + std::to_string(i) + "']").c_str(), key);
    if (!encrypted.empty()) encrypted = encryptNode(encrypted, "//Last", key);
    // Last is the only child of Tail, so the plaintext of this Content part is nothing but another
    // encrypted part. With it the document has 53 parts, 11 of them nested.
    if (!encrypted.empty()) encrypted = encryptNode(encrypted, "//Tail", key, aes128Cbc(), xmlSecTypeEncContent);
    ASSERT_NE("", encrypted);
    Outcome outcome = decryptText(encrypted, key);
    EXPECT_TRUE(outcome.ok) << outcome.trace;
    EXPECT_BYTES_EQ(canonicalDump(xml), outcome.dump);
}

// Name stands before Data in the document, so it is already decrypted when Data fails. Nothing is
// rolled back: the caller gets false together with a tree that is part clear, part encrypted.
TEST_F(DecryptTest, PartUnderAnotherKeyStopsWithThePartlyDecryptedTree) {
    std::string key = makeKey(16), other = makeKey(16, 'a');
    std::string first = encryptNode(kProject, "//Name", key);
    std::string both = encryptNode(first, "//Data", other);
    ASSERT_NE("", both);
    Outcome outcome = decryptText(both, key);
    EXPECT_FALSE(outcome.ok);
    // The line breaks on both sides make this match a whole trace line, whatever else the trace
    // holds.
    EXPECT_NE(std::string::npos, outcome.trace.find("\nXML: Error: decryption failed\n")) << outcome.trace;
    EXPECT_NE(std::string::npos, outcome.dump.find("<Name>Alpha</Name>"));
    EXPECT_EQ(std::string::npos, outcome.dump.find("<Row>"));
    EXPECT_NE(std::string::npos, outcome.dump.find("EncryptedData"));
}

TEST_F(DecryptTest, KeysThatCannotDecryptAreRefusedWithTheirTrace) {
    std::string key = makeKey(32);
    std::string encrypted = encryptNode(kProject, "//Secret", key, aes256Cbc());
    ASSERT_NE("", encrypted);
    writeFile(m_dir.file("in.xml"), encrypted);
    const struct {
        const char *name;
        int size;
        const char *trace;
    } kCases[] = {
        {"shorter than the algorithm's key", 16, "Error: decryption failed"},
        {"empty", 0, "Error: failed to load key"},
        {"negative size", -1, "Error: failed to load key"},
    };
    // The buffer has 40 bytes, more than any size in the table, so the size alone decides each
    // case. At 16 the bytes are the first half of the right key: it loads, then fails on the
    // AES-256 part, while 0 and -1 already fail at loading.
    std::string longer = key + makeKey(8, 'a');
    for (const auto &item : kCases) {
        SCOPED_TRACE(item.name);
        Outcome outcome =
            decryptFile(m_dir.file("in.xml"), reinterpret_cast<const unsigned char *>(longer.data()), item.size);
        EXPECT_FALSE(outcome.ok);
        EXPECT_NE(std::string::npos, outcome.trace.find(std::string("\nXML: ") + item.trace + "\n")) << outcome.trace;
        // A false answer does not mean that there is no tree, so a caller has to release the
        // document after a failure too.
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
        const char *trace;  // null: no trace line at all
    } kCases[] = {
        {"missing file", m_dir.file("absent.xml"), bytes, "\nXML: Error: unable to parse input file\n"},
        {"not well-formed", m_dir.file("broken.xml"), bytes, "\nXML: Error: unable to parse input file\n"},
        {"empty path", "", bytes, nullptr},
        {"null key", m_dir.file("broken.xml"), nullptr, nullptr},
    };
    // The null key is paired with the broken file on purpose: had the file been parsed, its error
    // line would be in the trace. The empty trace shows that the argument is refused first.
    for (const auto &item : kCases) {
        SCOPED_TRACE(item.name);
        Outcome outcome = decryptFile(item.path, item.key, 16);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ("", outcome.dump);
        if (item.trace != nullptr) EXPECT_NE(std::string::npos, outcome.trace.find(item.trace)) << outcome.trace;
        else EXPECT_EQ("", outcome.trace);
    }
    // These calls go straight to the operation because the std::string path of the table cannot
    // stand for a null path, and no case there leaves out the output pointer.
    xmlDocPtr doc = nullptr;
    EXPECT_FALSE(operations::decrypt(nullptr, bytes, 16, &doc));
    EXPECT_FALSE(operations::decrypt(m_dir.file("broken.xml").c_str(), bytes, 16, nullptr));
}

// The document with `text` taken out of its last EncryptedData start tag.
std::string withoutInLastPart(const std::string &xml, const std::string &text) {
    // Searching from the last part onwards leaves the same text in earlier parts alone, such as
    // the Type of the encrypted Name.
    std::size_t part = xml.rfind("<EncryptedData");
    std::size_t at = xml.find(text, part);
    // Text that is not found gives an empty string, which the test's ASSERT_NE turns into a
    // failure, so a case cannot run on an unaltered document.
    return at == std::string::npos ? std::string() : xml.substr(0, at) + xml.substr(at + text.size());
}

// The document with the CipherValue of its last part taken out.
std::string withoutLastCipherValue(const std::string &xml) {
    // The document must hold a CipherValue, as both positions are used as found. 14 is the length
    // of the end tag, which goes too, leaving the CipherData around it empty.
    std::size_t start = xml.rfind("<CipherValue>");
    std::size_t end = xml.rfind("</CipherValue>") + 14;
    return xml.substr(0, start) + xml.substr(end);
}

// Whatever is wrong with a part, its failure looks the same: the same
// answer, the one trace line and nothing else on standard error (neither the
// bytes a key gave, through libxml2's parser errors or otherwise, nor
// xmlsec's line for the step that failed), the parts before it decrypted and
// the part itself still encrypted. Any difference would tell one who submits
// files what a key makes of their bytes: a padding that checks out, or a
// plaintext that parses.
TEST_F(DecryptTest, EveryFailureOfAPartLooksTheSame) {
    std::string key = makeKey(16);
    // Every case builds on this document, whose Name decrypts under the key. The bad part is
    // therefore never the first one, and each run also shows that earlier work is kept.
    std::string first = encryptNode(kProject, "//Name", key);
    ASSERT_NE("", first);
    // The leading space belongs to the text, so that taking it out leaves a well-formed start tag.
    const std::string kTypeElement = " Type=\"http://www.w3.org/2001/04/xmlenc#Element\"";
    const struct {
        const char *name;
        std::string xml;
    } kCases[] = {
        {"a plaintext that is no XML, of type Element",
         appendEncryptedBinary(first, "just text, no markup <", key, xmlSecTypeEncElement)},
        {"a plaintext that is no XML, of type Content",
         appendEncryptedBinary(first, "just text, no markup <", key, xmlSecTypeEncContent)},
        {"a plaintext cut in its markup, of type Element",
         appendEncryptedBinary(first, "<Leak>plain-bytes-7f3a</Lea", key, xmlSecTypeEncElement)},
        {"a plaintext cut in its markup, of type Content",
         appendEncryptedBinary(first, "<Leak>plain-bytes-7f3a</Lea", key, xmlSecTypeEncContent)},
        {"a padding that does not check out", appendBrokenPadding(first, key)},
        {"no type, a padding that checks out", appendEncryptedBinary(first, "raw bytes", key)},
        {"no type, a padding that does not check out",
         withoutInLastPart(appendBrokenPadding(first, key), kTypeElement)},
        {"a type of its own", appendEncryptedBinary(first, "<a/>", key, BAD_CAST "urn:another-type")},
        {"an AES-GCM part under another key", encryptNode(first, "//Data", makeKey(16, 'a'), aes128Gcm())},
        {"an AES-256 part for a 16-byte key", encryptNode(first, "//Data", makeKey(32), aes256Cbc())},
        {"no cipher value", withoutLastCipherValue(encryptNode(first, "//Data", key))},
    };
    for (const auto &item : kCases) {
        SCOPED_TRACE(item.name);
        ASSERT_NE("", item.xml);
        Outcome outcome = decryptText(item.xml, key);
        EXPECT_FALSE(outcome.ok);
        // The whole trace is compared here, not searched as in other tests, so one extra line from
        // a library fails the case.
        EXPECT_BYTES_EQ(kPartFailure, outcome.trace);
        EXPECT_NE(std::string::npos, outcome.dump.find("<Name>Alpha</Name>"));
        EXPECT_NE(std::string::npos, outcome.dump.find("EncryptedData"));
    }
}

TEST_F(DecryptTest, KeyNeverReachesTheTrace) {
    std::string key = makeKey(16);
    std::string encrypted = encryptNode(kProject, "//Secret", key);
    Outcome good = decryptText(encrypted, key);
    // A 24-byte key cannot fit a part encrypted under 16 bytes, which gives a failure trace to
    // search besides the good one.
    Outcome bad = decryptText(encrypted, makeKey(24, 'a'));
    EXPECT_TRUE(good.ok);
    EXPECT_FALSE(bad.ok);
    // Both keys are looked for in both traces, by their first 8 bytes only, so that a key printed
    // in part is caught as well.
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
    // Compared as a plain condition, so that a mismatch does not print two texts of 8 MB; the
    // sizes above give the first hint.
    EXPECT_TRUE(outcome.dump == canonicalDump(xml));
}

TEST_F(DecryptTest, LongTextOutsideACipherValueIsStillRefused) {
    std::string key = makeKey(16);
    std::string encrypted = encryptNode(kProject, "//Secret", key);
    ASSERT_NE("", encrypted);
    // One character over the limit of 10,000,000, and added after the encryption so that it stands
    // in the clear. The larger allowance must hold for a CipherValue alone.
    encrypted.insert(encrypted.find("</Project>"), "<Note>" + std::string(10000001, 'n') + "</Note>");
    Outcome outcome = decryptText(encrypted, key);
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(std::string::npos, outcome.trace.find("\nXML: Error: unable to parse input file\n"));
}

TEST_F(DecryptTest, ExponentialEntityExpansionIsStillRefused) {
    std::string dtd = entityBomb();
    std::string key = makeKey(16);
    std::string encrypted = encryptNode("<Project><Secret>s</Secret></Project>", "//Secret", key);
    ASSERT_NE("", encrypted);
    // A DTD has to come after the XML declaration and before the root element, hence the insertion
    // right at the root's start tag.
    std::size_t rootAt = encrypted.find("<Project");
    std::string bomb = encrypted.substr(0, rootAt) + dtd + encrypted.substr(rootAt);
    bomb.insert(bomb.find("</Project>"), "<Bomb>&l9;</Bomb>");
    Outcome outcome = decryptText(bomb, key);
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(std::string::npos, outcome.trace.find("\nXML: Error: unable to parse input file\n"));
    EXPECT_LT(outcome.dump.size(), 1000000u);
}

TEST_F(DecryptTest, ExponentialEntityExpansionInsideAPlaintextIsRefused) {
    // The DTD declares the entities in the clear; only the encrypted part
    // refers to them, so the document parse itself never expands them.
    std::string key = makeKey(16);
    std::string xml = entityBomb() + "<Project><Secret><Bomb>&l9;</Bomb></Secret><After>ok</After></Project>";
    std::string encrypted = encryptNode(xml, "//Secret", key);
    ASSERT_NE("", encrypted);
    // Shows that the reference is hidden in the cipher text, so the document itself parses and the
    // refusal can only come from the plaintext.
    ASSERT_EQ(std::string::npos, encrypted.find("&l9;"));
    Outcome outcome = decryptText(encrypted, key);
    EXPECT_FALSE(outcome.ok);
    // This is the line for a failed part, where the test above expects the one for an unreadable
    // file: the document was parsed and the part refused.
    EXPECT_NE(std::string::npos, outcome.trace.find("\nXML: Error: decryption failed\n"));
    EXPECT_LT(outcome.dump.size(), 1000000u);
}

// The other tests decrypt what their own fixture encrypted, so a mistake shared by both sides
// would cancel out. Stored files with a known plaintext do not have that blind spot.
TEST_F(DecryptTest, FileEncryptedByTheXmlsecCommandDecrypts) {
    std::string data = sourceDir() + "/tests/operations/data/";
    std::string key = readFile(data + "xmlsec1-key.bin");
    // The key is raw binary, so a changed length, for example from an added line break, is
    // reported here and not as a puzzling decryption failure.
    ASSERT_EQ(32u, key.size());
    Outcome outcome = decryptFile(data + "xmlsec1-encrypted.xml", reinterpret_cast<const unsigned char *>(key.data()),
                                  static_cast<int>(key.size()));
    EXPECT_TRUE(outcome.ok) << outcome.trace;
    EXPECT_BYTES_EQ(canonicalDump(readFile(data + "xmlsec1-plain.xml")), outcome.dump);
}

}  // namespace
}  // namespace orvane::test
