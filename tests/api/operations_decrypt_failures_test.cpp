// Every export that decrypts (the four decrypt-and-project exports and the
// keyed XPath opening) shows the failure of a part in one way on standard
// error, with the trace on and off: a part that decrypts into no XML, one
// whose padding does not check out, one without a type, one of another key
// size, one whose cipher text is in another file all read the same, and
// none shows a decrypted byte.
#include "api/OperationsFixture.h"
#include "operations/EncryptFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace orvane::test {
namespace {

// Builds encrypted documents that each hold one part that cannot be decrypted, then sends them
// down six paths into the library and compares what appears on standard error. The suite setup
// encrypts the title, then adds or alters a second part, and hands everything over as files in one
// shared directory: the fixtures, the key, the detached cipher text and the stylesheet. The test
// copies each fixture to one input path, runs the call, and requires the answer 0, matching error
// text and no output file.
const char kPlain[] = "<Project><Title>@P12</Title><Secret>hidden 42</Secret></Project>";

// The fixtures under their names: the part of each fails.
const char *const kFailing[] = {"not-xml", "cut-markup", "bad-padding", "no-type", "other-size", "other-file"};

class DecryptFailures : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_pDir = new TempDir();
        // The encryption runs in a child, so its results reach the test only through the files it
        // writes.
        runInChild([] {
            XmlsecSession session;
            ASSERT_TRUE(session.started());
            std::string key = makeKey(16);
            std::string first = encryptNode(kPlain, "//Title", key);
            // This part is encrypted with a key of size 32 while the test passes the one of size
            // 16, so the key on offer does not fit.
            std::string other = encryptNode(first, "//Secret", makeKey(32), aes256Cbc());
            std::string outside = encryptNode(first, "//Secret", key);
            // The cipher text has to be saved before the next statements cut it out of the
            // document.
            writeFile(s_pDir->file("cipher.b64"), lastCipherValue(outside));
            // The search runs from the end because the encrypted title, which comes first, has a
            // CipherValue of its own that must stay. The 14 added further down is the length of
            // the closing tag, so the text resumes right after it.
            std::size_t value = outside.rfind("<CipherValue>");
            outside = outside.substr(0, value) +
                      "<CipherReference URI=\"cipher.b64\"><Transforms><ds:Transform "
                      "xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\" "
                      "Algorithm=\"http://www.w3.org/2000/09/xmldsig#base64\"/></Transforms></CipherReference>" +
                      outside.substr(outside.rfind("</CipherValue>") + 14);
            const std::pair<const char *, std::string> kFixtures[] = {
                {"not-xml", appendEncryptedBinary(first, "just text, no markup <", key, xmlSecTypeEncElement)},
                {"cut-markup", appendEncryptedBinary(first, "<Leak>plain-bytes-7f3a</Lea", key, xmlSecTypeEncContent)},
                {"bad-padding", appendBrokenPadding(first, key)},
                {"no-type", appendEncryptedBinary(first, "<Leak>plain-bytes-7f3a</Leak>", key)},
                {"other-size", other},
                {"other-file", outside},
            };
            for (const auto &fixture : kFixtures) {
                ASSERT_NE("", fixture.second) << fixture.first;
                writeFile(s_pDir->file(std::string(fixture.first) + ".xml"), fixture.second);
            }
            writeFile(s_pDir->file("key.bin"), key);
        });
        writeFile(s_pDir->file("identity.xsl"), kIdentityXsl);
    }
    static void TearDownTestSuite() {
        delete s_pDir;
        s_pDir = nullptr;
    }
    static std::string file(const std::string &name) { return s_pDir->file(name); }
    static TempDir *s_pDir;
};
TempDir *DecryptFailures::s_pDir = nullptr;

// One way into the decryption, given the file, the stylesheet, the key and
// the output.
struct Path {
    const char *name;
    // Lambdas that capture nothing convert to this plain pointer, so one table can hold calls that
    // take different arguments.
    int (*run)(const Api &, const char *, const char *, const unsigned char *, int, const char *);
};
const Path kPaths[] = {
    {"DecryptProjectXMLEx mode 0",
     [](const Api &api, const char *in, const char *xsl, const unsigned char *key, int size, const char *out) {
         return api.DecryptProjectXMLEx(in, xsl, key, size, out, 0);
     }},
    {"DecryptProjectXMLEx mode 1",
     [](const Api &api, const char *in, const char *xsl, const unsigned char *key, int size, const char *out) {
         return api.DecryptProjectXMLEx(in, xsl, key, size, out, 1);
     }},
    {"DecryptTranslateProjectXML",
     [](const Api &api, const char *in, const char *xsl, const unsigned char *key, int size, const char *out) {
         return api.DecryptTranslateProjectXML(in, xsl, key, size, out);
     }},
    {"DecryptTranslateProjectXMLEx mode 0",
     [](const Api &api, const char *in, const char *xsl, const unsigned char *key, int size, const char *out) {
         return api.DecryptTranslateProjectXMLEx(in, xsl, key, size, out, 0);
     }},
    {"DecryptProjectXML", [](const Api &api, const char *in, const char *xsl, const unsigned char *key, int size,
                             const char *out) { return api.DecryptProjectXML(in, xsl, key, size, out); }},
    {"XPath_OpenEx",
     [](const Api &api, const char *in, const char *, const unsigned char *key, int size, const char *) {
         // The answer of the opening is kept while the query and the close still run, so whatever
         // they write to standard error is compared too.
         int opened = api.XPath_OpenEx(in, key, size);
         int value = 0;
         api.XPath_GetIntEx("count(//*)", &value);
         api.XPath_Close();
         return opened;
     }},
};

TEST_F(DecryptFailures, EveryFailingPartReadsTheSameOnEveryPath) {
    for (bool trace : {false, true}) {
        SCOPED_TRACE(trace ? "trace on" : "trace off");
        EXPECT_IN_CHILD([&] {
            TempInstall install;
            LoadedLibrary lib(install.libraryPath());
            startWithFrench(lib, install);
            // A fatal assertion in the helper only leaves the helper, so the test has to stop
            // itself here.
            if (::testing::Test::HasFatalFailure()) return;
            if (trace) switchTraceOn(lib.api());
            std::string key = readFile(file("key.bin"));
            const auto *bytes = reinterpret_cast<const unsigned char *>(key.data());
            // One input name serves all fixtures, so a message that quotes the path cannot make
            // the texts differ.
            const std::string input = install.file("part.xml"), output = install.file("out.xml");
            const std::string xsl = file("identity.xsl");
            // The reference in other-file is a relative URI, so its cipher text is placed beside
            // the input.
            writeFile(install.file("cipher.b64"), readFile(file("cipher.b64")));
            for (const Path &path : kPaths) {
                SCOPED_TRACE(path.name);
                // The reference text is kept per path: the fixtures of one path must agree, but
                // two paths may differ.
                std::string first;
                for (const char *fixture : kFailing) {
                    SCOPED_TRACE(fixture);
                    writeFile(input, readFile(file(std::string(fixture) + ".xml")));
                    StderrCapture capture;
                    EXPECT_EQ(0, path.run(lib.api(), input.c_str(), xsl.c_str(), bytes, static_cast<int>(key.size()),
                                          output.c_str()));
                    std::string text = capture.text();
                    EXPECT_EQ(std::string::npos, text.find("just text")) << text;
                    EXPECT_EQ(std::string::npos, text.find("plain-bytes")) << text;
                    EXPECT_EQ(std::string::npos, text.find("hidden 42")) << text;
                    if (first.empty()) first = text;
                    EXPECT_BYTES_EQ(first, text);
                    EXPECT_FALSE(exists(output));
                }
                if (trace) {
                    // The line breaks at both ends require the message to stand alone on its line.
                    // Checking the reference is enough, as the other texts are compared with it.
                    EXPECT_NE(std::string::npos, first.find("\nXML: Error: decryption failed\n")) << first;
                }
            }
        });
    }
}

}  // namespace
}  // namespace orvane::test
