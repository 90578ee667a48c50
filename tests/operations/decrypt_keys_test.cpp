// The host's key and the parts it opens: a part encrypted with it, or one
// whose key an EncryptedKey carries wrapped with it (AES key wrap, the usual
// output of `xmlsec1 --encrypt --session-key`); and a key of any other size
// than its algorithm's, refused instead of cut or stretched.
#include "operations/DecryptFixture.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace orvane::test {
namespace {

const char kPlain[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<Project><Settings><Customer id=\"C-17\">Société Générale</Customer><Price>12</Price>"
                      "</Settings><Data>data</Data></Project>\n";

// Where xmlsec1 is, from PATH; empty when it is not installed.
std::string xmlsec1Path() {
    const char *path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::string candidate = folders.substr(start, end - start) + "/xmlsec1";
        if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return std::string();
}

// Runs xmlsec1 in the folder, its messages into a file there; true when it
// exited with 0.
bool runXmlsec1(const std::string &program, const std::string &folder, const std::vector<std::string> &arguments) {
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        int log = open("xmlsec1.log", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (log >= 0) {
            dup2(log, 1);
            dup2(log, 2);
        }
        std::vector<char *> argv{const_cast<char *>(program.c_str())};
        for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// An EncryptedKey wrapped with kw-aes<bits>, with a KeyName or without a
// KeyInfo of its own.
std::string encryptedKey(int i_iKekBits, const char *i_szKeyName) {
    std::string keyInfo = i_szKeyName == nullptr ? std::string()
                                                 : std::string("<KeyInfo xmlns=\"http://www.w3.org/2000/09/xmldsig#\">"
                                                               "<KeyName>") +
                                                       i_szKeyName + "</KeyName></KeyInfo>";
    return "<EncryptedKey xmlns=\"http://www.w3.org/2001/04/xmlenc#\">"
           "<EncryptionMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#kw-aes" +
           std::to_string(i_iKekBits) + "\"/>" + keyInfo + "<CipherData><CipherValue/></CipherData></EncryptedKey>";
}

// The template xmlsec1 fills: an element encrypted with `algorithm`, its key
// given by the KeyInfo's content.
std::string encryptionTemplate(const std::string &algorithm, const std::string &keyInfo) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<EncryptedData xmlns=\"http://www.w3.org/2001/04/xmlenc#\" "
           "Type=\"http://www.w3.org/2001/04/xmlenc#Element\">"
           "<EncryptionMethod Algorithm=\"" +
           algorithm + "\"/><KeyInfo xmlns=\"http://www.w3.org/2000/09/xmldsig#\">" + keyInfo +
           "</KeyInfo><CipherData><CipherValue/></CipherData></EncryptedData>\n";
}

const char kAes128Cbc[] = "http://www.w3.org/2001/04/xmlenc#aes128-cbc";
const char kAes192Cbc[] = "http://www.w3.org/2001/04/xmlenc#aes192-cbc";
const char kAes256Gcm[] = "http://www.w3.org/2009/xmlenc11#aes256-gcm";

class KeyWrap : public DecryptTest {
protected:
    void SetUp() override {
        DecryptTest::SetUp();
        m_xmlsec1 = xmlsec1Path();
        if (m_xmlsec1.empty())
            GTEST_SKIP() << "xmlsec1 is not installed (Debian package xmlsec1, which "
                            "scripts/ensure-deps.sh installs): the key-wrapped files are made with it";
        writeFile(m_dir.file("plain.xml"), kPlain);
    }

    // Encrypts /Project/Settings/Customer with a new session key of the
    // algorithm's size (`sessionKey` as xmlsec1 names it, aes-128) and the
    // template; each key of `keys` is a key file given as --aeskey:NAME.
    // Empty when xmlsec1 fails.
    std::string encrypt(const char *sessionKey, const std::string &xml,
                        const std::vector<std::pair<std::string, std::string>> &keys) {
        writeFile(m_dir.file("template.xml"), xml);
        std::vector<std::string> arguments{"--encrypt", "--session-key", sessionKey};
        for (const auto &key : keys) {
            writeFile(m_dir.file(key.first + ".key"), key.second);
            arguments.push_back("--aeskey:" + key.first);
            arguments.push_back(key.first + ".key");
        }
        arguments.insert(arguments.end(), {"--xml-data", "plain.xml", "--node-xpath", "/Project/Settings/Customer",
                                           "--output", "encrypted.xml", "template.xml"});
        ::unlink(m_dir.file("encrypted.xml").c_str());
        if (!runXmlsec1(m_xmlsec1, m_dir.path(), arguments)) {
            ADD_FAILURE() << "xmlsec1 failed: " << readFile(m_dir.file("xmlsec1.log"));
            return std::string();
        }
        return readFile(m_dir.file("encrypted.xml"));
    }

    std::string m_xmlsec1;
};

TEST_F(KeyWrap, FilesMadeByXmlsec1WithASessionKeyDecrypt) {
    const struct {
        const char *name;
        const char *sessionKey;
        const char *algorithm;
        int kekBits;
        const char *keyName;  // null: the EncryptedKey has no KeyInfo
    } kCases[] = {
        {"aes128-cbc, kw-aes128", "aes-128", kAes128Cbc, 128, "CurrentKey"},
        {"aes128-cbc, kw-aes192", "aes-128", kAes128Cbc, 192, "CurrentKey"},
        {"aes128-cbc, kw-aes256", "aes-128", kAes128Cbc, 256, "CurrentKey"},
        {"aes192-cbc, kw-aes128", "aes-192", kAes192Cbc, 128, "CurrentKey"},
        {"aes256-gcm, kw-aes128", "aes-256", kAes256Gcm, 128, "CurrentKey"},
        {"aes256-gcm, kw-aes256", "aes-256", kAes256Gcm, 256, "CurrentKey"},
        {"aes128-cbc, kw-aes256, the key-encryption key unnamed", "aes-128", kAes128Cbc, 256, nullptr},
        {"aes256-gcm, kw-aes192, the key-encryption key named otherwise", "aes-256", kAes256Gcm, 192, "project"},
    };
    for (const auto &item : kCases) {
        SCOPED_TRACE(item.name);
        std::string kek = makeKey(static_cast<std::size_t>(item.kekBits / 8), 'k');
        std::string encrypted =
            encrypt(item.sessionKey, encryptionTemplate(item.algorithm, encryptedKey(item.kekBits, item.keyName)),
                    {{item.keyName != nullptr ? item.keyName : "kek", kek}});
        ASSERT_NE("", encrypted);
        ASSERT_EQ(std::string::npos, encrypted.find("Générale"));
        ASSERT_NE(std::string::npos, encrypted.find("EncryptedKey"));
        Outcome outcome = decryptText(encrypted, kek);
        EXPECT_TRUE(outcome.ok) << outcome.trace;
        EXPECT_BYTES_EQ(canonicalDump(kPlain), outcome.dump);
        EXPECT_EQ("", outcome.trace);
    }
}

// A file for two recipients holds the session key twice, wrapped with each
// one's key: each host opens it with its own.
TEST_F(KeyWrap, EachRecipientOfAFileOpensItWithItsOwnKey) {
    std::string first = makeKey(32, 'f'), second = makeKey(16, 's');
    std::string encrypted =
        encrypt("aes-128", encryptionTemplate(kAes128Cbc, encryptedKey(256, "first") + encryptedKey(128, "second")),
                {{"first", first}, {"second", second}});
    ASSERT_NE("", encrypted);
    for (const std::string &key : {first, second}) {
        SCOPED_TRACE(key.size());
        Outcome outcome = decryptText(encrypted, key);
        EXPECT_TRUE(outcome.ok) << outcome.trace;
        EXPECT_BYTES_EQ(canonicalDump(kPlain), outcome.dump);
    }
    Outcome stranger = decryptText(encrypted, makeKey(16, 'x'));
    EXPECT_FALSE(stranger.ok);
    EXPECT_BYTES_EQ(kPartFailure, stranger.trace);
}

// A key-encryption key is held to the size of its kw-aes algorithm like any
// other key: one that is longer, even one whose first bytes are right, and
// one that is another recipient's, leave the part encrypted.
TEST_F(KeyWrap, KeyEncryptionKeysOfAnotherSizeOrAnotherKeyAreRefused) {
    std::string kek = makeKey(16, 'k');
    std::string encrypted =
        encrypt("aes-256", encryptionTemplate(kAes256Gcm, encryptedKey(128, "CurrentKey")), {{"CurrentKey", kek}});
    ASSERT_NE("", encrypted);
    const struct {
        const char *name;
        std::string key;
    } kCases[] = {
        {"17 bytes, the first 16 right", kek + "x"},
        {"24 bytes, the first 16 right", kek + makeKey(8, 'a')},
        {"32 bytes, the first 16 right", kek + makeKey(16, 'a')},
        {"8 bytes of it", kek.substr(0, 8)},
        {"another 16-byte key", makeKey(16, 'a')},
    };
    for (const auto &item : kCases) {
        SCOPED_TRACE(item.name);
        Outcome outcome = decryptText(encrypted, item.key);
        EXPECT_FALSE(outcome.ok);
        EXPECT_BYTES_EQ(kPartFailure, outcome.trace);
        EXPECT_NE(std::string::npos, outcome.dump.find("EncryptedData"));
        EXPECT_EQ(std::string::npos, outcome.dump.find("Générale"));
    }
}

// An EncryptedKey holds its wrapped key in a CipherValue: without one, or
// with a reference to it anywhere, the part fails before anything is read
// or decrypted.
TEST_F(KeyWrap, EncryptedKeysWithoutACipherValueAreRefused) {
    std::string kek = makeKey(16, 'k');
    std::string encrypted =
        encrypt("aes-128", encryptionTemplate(kAes128Cbc, encryptedKey(128, "CurrentKey")), {{"CurrentKey", kek}});
    ASSERT_NE("", encrypted);
    std::size_t key = encrypted.find("<EncryptedKey");
    std::size_t start = encrypted.find("<CipherValue>", key);
    std::size_t end = encrypted.find("</CipherValue>", start) + 14;
    const struct {
        const char *name;
        std::string cipher;
    } kCases[] = {
        {"no CipherValue", ""},
        {"a reference into the document", "<CipherReference URI=\"\"/>"},
        {"a reference to a file", "<CipherReference URI=\"key.bin\"/>"},
    };
    for (const auto &item : kCases) {
        SCOPED_TRACE(item.name);
        std::string xml = encrypted.substr(0, start) + item.cipher + encrypted.substr(end);
        Outcome outcome = decryptText(xml, kek);
        EXPECT_FALSE(outcome.ok);
        EXPECT_BYTES_EQ(kPartFailure, outcome.trace);
        EXPECT_BYTES_EQ(canonicalDump(xml), outcome.dump);
    }
}

// The host's key opens a part only when its size is the one the part's
// algorithm has: a longer key is not cut to its first bytes, a shorter one
// not stretched. A part under another algorithm than the key's size ends
// the decryption with the failure of every part; the parts before it stay
// decrypted, those after it encrypted.
TEST_F(DecryptTest, KeysOfAnotherSizeThanTheAlgorithmsAreRefused) {
    std::string key32 = makeKey(32), key16 = key32.substr(0, 16);
    const struct {
        const char *name;
        const Cipher *cipher;
        std::string key;
        bool decrypts;
    } kCases[] = {
        {"aes256-cbc, its 32 bytes", &kCiphers[2], key32, true},
        {"aes256-cbc, 33 bytes, the first 32 right", &kCiphers[2], key32 + "x", false},
        {"aes256-cbc, 48 bytes, the first 32 right", &kCiphers[2], key32 + key16, false},
        {"aes256-cbc, 1024 bytes, the first 32 right", &kCiphers[2], key32 + std::string(992, 'z'), false},
        {"aes256-gcm, 64 bytes, the first 32 right", &kCiphers[5], key32 + key32, false},
        {"aes256-gcm, its first 24 bytes", &kCiphers[5], key32.substr(0, 24), false},
        {"aes192-cbc, 32 bytes, the first 24 right", &kCiphers[1], key32, false},
        {"aes128-cbc, 32 bytes, the first 16 right", &kCiphers[0], key16 + key16, false},
        {"aes128-gcm, 17 bytes, the first 16 right", &kCiphers[3], key16 + "x", false},
        {"aes128-cbc, 15 of its bytes", &kCiphers[0], key16.substr(0, 15), false},
        {"aes128-cbc, one byte", &kCiphers[0], key16.substr(0, 1), false},
    };
    for (const auto &item : kCases) {
        SCOPED_TRACE(item.name);
        std::string right = key32.substr(0, item.cipher->keySize);
        std::string encrypted = encryptNode(kPlain, "//Customer", right, item.cipher->method());
        ASSERT_NE("", encrypted);
        Outcome outcome = decryptText(encrypted, item.key);
        EXPECT_EQ(item.decrypts, outcome.ok) << outcome.trace;
        if (item.decrypts) {
            EXPECT_BYTES_EQ(canonicalDump(kPlain), outcome.dump);
        } else {
            EXPECT_BYTES_EQ(kPartFailure, outcome.trace);
            EXPECT_EQ(std::string::npos, outcome.dump.find("Générale"));
        }
    }

    // Parts of two sizes: a 32-byte key opens the AES-256 part and stops at
    // the AES-128 one, in either order.
    std::string aes256First =
        encryptNode(encryptNode(kPlain, "//Customer", key32, aes256Cbc()), "//Data", key32.substr(0, 16), aes128Cbc());
    Outcome stopsSecond = decryptText(aes256First, key32);
    EXPECT_FALSE(stopsSecond.ok);
    EXPECT_BYTES_EQ(kPartFailure, stopsSecond.trace);
    EXPECT_NE(std::string::npos, stopsSecond.dump.find("Générale"));
    EXPECT_EQ(std::string::npos, stopsSecond.dump.find("<Data>data</Data>"));
    std::string aes128First =
        encryptNode(encryptNode(kPlain, "//Customer", key32.substr(0, 16), aes128Cbc()), "//Data", key32, aes256Cbc());
    Outcome stopsFirst = decryptText(aes128First, key32);
    EXPECT_FALSE(stopsFirst.ok);
    EXPECT_BYTES_EQ(kPartFailure, stopsFirst.trace);
    EXPECT_EQ(std::string::npos, stopsFirst.dump.find("Générale"));
    EXPECT_EQ(std::string::npos, stopsFirst.dump.find("<Data>data</Data>"));
}

}  // namespace
}  // namespace orvane::test
