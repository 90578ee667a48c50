// The decrypt-and-project exports: the output deleted first, the project
// decrypted with the host's key, translated or not, and projected.
#include "api/OperationsFixture.h"
#include "operations/EncryptFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace orvane::test {
namespace {

// Checks four exports that decrypt an XML project and run it through a stylesheet, comparing both
// the answer and the exact bytes left in the output file. The fixtures are made once for the suite
// in a shared temporary folder, and the tests read the key and inputs back from there. The exports
// differ in signature, so a table wraps them behind one function type, and the loops can run the
// same case through each of them. Separate tests cover success, failures, an output that names an
// input, and the trace written to stderr.
const char kPlain[] = "<Project><Title>@P12</Title><Secret code=\"@P13\">hidden 42</Secret></Project>";
// Asks for XML output and contains an empty element, so the two serializers give visibly different
// results. It prints the title, then the secret's attribute and its text, which puts translation
// codes and decrypted text side by side in one output.
const char kStylesheet[] = "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                           "<xsl:output method=\"xml\" encoding=\"UTF-8\"/>"
                           "<xsl:template match=\"/\"><out><t><xsl:value-of select=\"/Project/Title\"/></t><br/>"
                           "<s><xsl:value-of select=\"/Project/Secret/@code\"/><xsl:text> </xsl:text>"
                           "<xsl:value-of select=\"/Project/Secret\"/></s></out>"
                           "</xsl:template></xsl:stylesheet>";

// The fixtures are encrypted once, in a child process of their own, so that
// xmlsec is started only by the library in the children that test it.
class OperationsDecrypt : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The folder has to exist before the child starts, because the child's strings end with it
        // and only the files it writes here reach the tests.
        s_pDir = new TempDir();
        runInChild([] {
            XmlsecSession session;
            ASSERT_TRUE(session.started());
            // The second key is never written to disk, so the tests have no way to open what it
            // encrypts.
            std::string key = makeKey(32), other = makeKey(32, 'a');
            std::string one = encryptNode(kPlain, "//Secret", key, aes256Gcm());
            // Two passes over the same document: the title under the first key, then the content
            // of Secret under the other. With key.bin one part opens and the other does not, which
            // must fail the whole call. Encrypting the content only leaves the Secret element and
            // its code attribute readable.
            std::string two = encryptNode(encryptNode(kPlain, "//Title", key, aes256Cbc()), "//Secret", other,
                                          aes256Cbc(), xmlSecTypeEncContent);
            // What a wrong key gives when its padding happens to check out.
            std::string noXml = appendEncryptedBinary(kPlain, "<Leak>plain-bytes-7f3a</Lea", key, xmlSecTypeEncElement);
            // An empty result would be written as an empty fixture, and the failure tests could
            // then get their 0 for the wrong reason.
            ASSERT_NE("", one);
            ASSERT_NE("", two);
            ASSERT_NE("", noXml);
            writeFile(s_pDir->file("key.bin"), key);
            writeFile(s_pDir->file("encrypted.xml"), one);
            writeFile(s_pDir->file("two-keys.xml"), two);
            writeFile(s_pDir->file("not-xml.xml"), noXml);
        });
        // These two need no encryption, so the parent can write them without starting xmlsec.
        writeFile(s_pDir->file("plain.xml"), kPlain);
        writeFile(s_pDir->file("out.xsl"), kStylesheet);
    }
    static void TearDownTestSuite() {
        delete s_pDir;
        s_pDir = nullptr;
    }
    // Usable only between the suite's set-up and tear-down, since it dereferences s_pDir.
    static std::string file(const char *name) { return s_pDir->file(name); }
    static TempDir *s_pDir;
};
TempDir *OperationsDecrypt::s_pDir = nullptr;

using DecryptExport = int (*)(const char *, const char *, const unsigned char *, int, const char *, int);

// The four exports under one signature: the two without a mode get theirs.
struct Variant {
    const char *name;
    // Fetches the export when a test runs, because the table is built before any library is
    // loaded.
    DecryptExport (*pick)(const Api &);
    int fixedMode;  // -1: the export takes a mode
    // The mode an export really works in when the test passes it this one. For example, modeFor(0)
    // is 1 for DecryptTranslateProjectXML, but 0 for DecryptTranslateProjectXMLEx, whose fixedMode
    // is -1.
    int modeFor(int mode) const { return fixedMode < 0 ? mode : fixedMode; }
};
// The order matters: the success test picks its variants by index, 0 to 3.
const Variant kVariants[] = {
    {"DecryptTranslateProjectXML (mode 1)",
     [](const Api &api) -> DecryptExport {
         // A lambda that captures cannot become a plain function pointer, so the export's address
         // is kept in a static that the returned wrapper reads.
         static decltype(api.DecryptTranslateProjectXML) s_run;
         // Set again on each pick, so the wrapper calls into the library passed last and not one
         // loaded earlier.
         s_run = api.DecryptTranslateProjectXML;
         return [](const char *a, const char *b, const unsigned char *c, int d, const char *e, int) {
             return s_run(a, b, c, d, e);
         };
     },
     1},
    {"DecryptTranslateProjectXMLEx", [](const Api &api) { return api.DecryptTranslateProjectXMLEx; }, -1},
    {"DecryptProjectXML (mode 0)",
     [](const Api &api) -> DecryptExport {
         static decltype(api.DecryptProjectXML) s_run;
         s_run = api.DecryptProjectXML;
         // The last argument, the mode, is dropped here, as this export has no such parameter.
         return [](const char *a, const char *b, const unsigned char *c, int d, const char *e, int) {
             return s_run(a, b, c, d, e);
         };
     },
     0},
    {"DecryptProjectXMLEx", [](const Api &api) { return api.DecryptProjectXMLEx; }, -1},
};

// The HTML serializer: "<br>", no declaration, LF line ends.
const char kHtmlTranslated[] = "<out><t>Bonjour</t><br><s>Monde hidden 42</s></out>\n";
// The codes stay as they were, yet the secret is still decrypted: translation and decryption are
// independent.
const char kHtmlPlain[] = "<out><t>@P12</t><br><s>@P13 hidden 42</s></out>\n";
const char kXmlTranslated[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<out><t>Bonjour</t><br/><s>Monde hidden 42</s></out>\r\n";
const char kXmlPlain[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<out><t>@P12</t><br/><s>@P13 hidden 42</s></out>\r\n";

TEST_F(OperationsDecrypt, EachExportDecryptsTranslatesAndProjects) {
    // For example, {1, 7, kXmlTranslated} calls DecryptTranslateProjectXMLEx with mode 7 and
    // expects the same bytes as mode 0: only the value 1 selects the HTML serializer.
    const struct {
        int variant;
        int mode;
        const char *expected;
    } kCases[] = {
        {0, 0, kHtmlTranslated},  // mode ignored: always 1
        {1, 1, kHtmlTranslated}, {1, 0, kXmlTranslated},
        {1, 7, kXmlTranslated},  {2, 1, kXmlTranslated},  // mode ignored: always 0
        {3, 1, kHtmlPlain},      {3, 0, kXmlPlain},
    };
    withFrench([&](const LoadedLibrary &lib, const TempInstall &install) {
        std::string key = readFile(file("key.bin"));
        std::string out = install.file("out.html");
        // The input without any encrypted part must give the same bytes, so a key that turns out
        // not to be needed is no error.
        for (const char *input : {"encrypted.xml", "plain.xml"}) {
            for (const auto &item : kCases) {
                SCOPED_TRACE(std::string(input) + ", " + kVariants[item.variant].name + ", mode " +
                             std::to_string(item.mode));
                DecryptExport run = kVariants[item.variant].pick(lib.api());
                ASSERT_NE(nullptr, run);
                // The output is not removed between cases, so each call also has to replace what
                // the one before it wrote.
                EXPECT_EQ(1, run(file(input).c_str(), file("out.xsl").c_str(),
                                 reinterpret_cast<const unsigned char *>(key.data()), static_cast<int>(key.size()),
                                 out.c_str(), item.mode));
                EXPECT_BYTES_EQ(item.expected, readFile(out));
            }
        }
    });
}

TEST_F(OperationsDecrypt, FailuresLeaveTheOutputAsItWas) {
    withFrench([&](const LoadedLibrary &lib, const TempInstall &install) {
        std::string key = readFile(file("key.bin"));
        const auto *bytes = reinterpret_cast<const unsigned char *>(key.data());
        const int size = static_cast<int>(key.size());
        // The wrong size case hands over the first 16 bytes of a 32-byte key, while the null key
        // case keeps the correct size, so that each call has one thing wrong.
        const struct {
            const char *name;
            std::string input, xsl;
            const unsigned char *key;
            int keySize;
        } kCases[] = {
            {"part under another key", file("two-keys.xml"), file("out.xsl"), bytes, size},
            {"null key", file("encrypted.xml"), file("out.xsl"), nullptr, size},
            {"key of the wrong size", file("encrypted.xml"), file("out.xsl"), bytes, 16},
            {"missing input", file("none.xml"), file("out.xsl"), bytes, size},
            {"missing stylesheet", file("encrypted.xml"), file("none.xsl"), bytes, size},
        };
        std::string out = install.file("out.html");
        for (const auto &item : kCases) {
            for (const Variant &variant : kVariants) {
                for (int mode : {1, 0}) {
                    SCOPED_TRACE(std::string(item.name) + ", " + variant.name + ", mode " + std::to_string(mode));
                    // Written anew before each call, as a case that empties the output would
                    // otherwise spoil the next one.
                    writeFile(out, "from an earlier run");
                    EXPECT_EQ(0, variant.pick(lib.api())(item.input.c_str(), item.xsl.c_str(), item.key, item.keySize,
                                                         out.c_str(), mode));
                    // The stylesheet's own output is opened before the
                    // stylesheet is read: it is left empty.
                    bool emptyLeft = item.name == std::string("missing stylesheet") && variant.modeFor(mode) != 1;
                    // With the stylesheet missing, DecryptProjectXML called with mode 1 still
                    // works in mode 0, so an empty file is expected; DecryptTranslateProjectXML
                    // called with mode 0 works in mode 1, so the old text must remain.
                    EXPECT_EQ(emptyLeft ? "" : "from an earlier run", readFile(out));
                }
            }
        }
        // A null output name, tried with the plain input so that decryption cannot be the reason
        // for the 0.
        for (const Variant &variant : kVariants) {
            SCOPED_TRACE(variant.name);
            EXPECT_EQ(0, variant.pick(lib.api())(file("plain.xml").c_str(), file("out.xsl").c_str(), bytes, size,
                                                 nullptr, 0));
        }
    });
}

TEST_F(OperationsDecrypt, OutputNamingAnInputIsRefused) {
    withFrench([&](const LoadedLibrary &lib, const TempInstall &install) {
        std::string key = readFile(file("key.bin"));
        // The inputs are copied into the installation, so a call that did overwrite one would not
        // damage the fixtures the other tests share.
        writeFile(install.file("in.xml"), readFile(file("encrypted.xml")));
        writeFile(install.file("out.xsl"), kStylesheet);
        for (const Variant &variant : kVariants) {
            for (const std::string &output : {install.file("in.xml"), install.file("out.xsl")}) {
                SCOPED_TRACE(std::string(variant.name) + " into " + output);
                EXPECT_EQ(0, variant.pick(lib.api())(install.file("in.xml").c_str(), install.file("out.xsl").c_str(),
                                                     reinterpret_cast<const unsigned char *>(key.data()),
                                                     static_cast<int>(key.size()), output.c_str(), 0));
                // Both inputs are compared after each call, not just the one named as the output.
                EXPECT_EQ(readFile(file("encrypted.xml")), readFile(install.file("in.xml")));
                EXPECT_EQ(kStylesheet, readFile(install.file("out.xsl")));
            }
        }
    });
}

TEST_F(OperationsDecrypt, TraceShowsTheFailureAndNeverTheKey) {
    withFrench([&](const LoadedLibrary &lib, const TempInstall &install) {
        if (lib->InitialisationXML == nullptr) GTEST_SKIP() << "the trace switch needs ORVANE_InitialisationXML";
        std::string key = readFile(file("key.bin"));
        std::string out = install.file("out.html");
        switchTraceOn(lib.api());
        // Capturing starts once the trace is on. The five calls below must keep their order,
        // because the expected text is their five traces one after the other.
        StderrCapture capture;
        EXPECT_EQ(0, lib->DecryptProjectXMLEx(file("two-keys.xml").c_str(), file("out.xsl").c_str(),
                                              reinterpret_cast<const unsigned char *>(key.data()),
                                              static_cast<int>(key.size()), out.c_str(), 0));
        // The data decrypts, but to an element whose end tag is cut short, and this must be
        // reported with the same message as a wrong key.
        EXPECT_EQ(0, lib->DecryptProjectXMLEx(file("not-xml.xml").c_str(), file("out.xsl").c_str(),
                                              reinterpret_cast<const unsigned char *>(key.data()),
                                              static_cast<int>(key.size()), out.c_str(), 0));
        // A null key gets no error line: its trace equals that of the successful call after it,
        // and only the answer tells them apart.
        EXPECT_EQ(0, lib->DecryptProjectXMLEx(file("encrypted.xml").c_str(), file("out.xsl").c_str(), nullptr, 32,
                                              out.c_str(), 0));
        EXPECT_EQ(1, lib->DecryptProjectXMLEx(file("encrypted.xml").c_str(), file("out.xsl").c_str(),
                                              reinterpret_cast<const unsigned char *>(key.data()),
                                              static_cast<int>(key.size()), out.c_str(), 0));
        // Refused before anything is deleted: no "Destruction du fichier".
        EXPECT_EQ(0, lib->DecryptProjectXMLEx(file("encrypted.xml").c_str(), file("out.xsl").c_str(),
                                              reinterpret_cast<const unsigned char *>(key.data()),
                                              static_cast<int>(key.size()), file("encrypted.xml").c_str(), 0));
        std::string trace = withoutXmlsecLines(capture.text());
        // The comparison starts at the first trace line, so anything written to stderr before it
        // is ignored.
        EXPECT_BYTES_EQ("\nXML: --- ORVANE_DecryptProjectXMLEx ---\n\nXML: Destruction du fichier " + out +
                            "\n\nXML: Error: decryption failed\n"
                            "\nXML: --- ORVANE_DecryptProjectXMLEx ---\n\nXML: Destruction du fichier " +
                            out +
                            "\n\nXML: Error: decryption failed\n"
                            "\nXML: --- ORVANE_DecryptProjectXMLEx ---\n\nXML: Destruction du fichier " +
                            out +
                            "\n"
                            "\nXML: --- ORVANE_DecryptProjectXMLEx ---\n\nXML: Destruction du fichier " +
                            out +
                            "\n"
                            "\nXML: --- ORVANE_DecryptProjectXMLEx ---\n\nXML: Refus: le fichier de sortie " +
                            file("encrypted.xml") + " est un fichier en entree\n",
                        trace.substr(trace.find("\nXML: ")));
        // Looking for the first six bytes also catches a key that is printed only in part.
        EXPECT_EQ(std::string::npos, trace.find(key.substr(0, 6)));
        // The decrypted text is looked for in the unfiltered capture, so a leak through one of
        // xmlsec's own messages counts too.
        EXPECT_EQ(std::string::npos, capture.text().find("plain-bytes-7f3a")) << capture.text();
    });
}

}  // namespace
}  // namespace orvane::test
