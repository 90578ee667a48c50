// The decryption's tests: xmlsec started once for the suite (it makes the
// encrypted fixtures), and a file decrypted with the answer, the tree and
// the trace it gave.
#pragma once

#include "operations/Decrypt.h"
#include "operations/EncryptFixture.h"
#include "support/TestSupport.h"

#include "frame/Trace.h"
#include "xml/Owners.h"

#include <gtest/gtest.h>

namespace orvane::test {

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

    // The answer, the dump of the tree (empty without one) and the trace.
    struct Outcome {
        bool ok = false;
        std::string dump;
        std::string trace;
    };
    // Writes the fixture and decrypts it.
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
inline XmlsecSession *DecryptTest::s_pSession = nullptr;

// The trace of every failure of a part, whatever was wrong with it.
inline const char kPartFailure[] = "\nXML: Error: decryption failed\n";

}  // namespace orvane::test
