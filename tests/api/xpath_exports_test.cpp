// The XPath exports through the shared library: one-shot reads, the
// held-open file (plain and keyed), the host's buffers (size queries, cuts,
// sizes 0 and 1, null arguments) and the conversion into the host code page.
#include "support/ReliabilitySupport.h"
#include "support/TestSupport.h"

#include <cstring>
#include <string>
#include <vector>

using namespace orvane::test;

namespace {

// Loads the library in a child process for each test and checks what its XPath exports answer and
// leave in the host's memory. One-shot calls name the file they read, while the reads ending in Ex
// work on the single document held since the last successful XPath_Open or XPath_OpenEx. The
// opening and reading calls return 1 or 0, and outputs are mostly preset (77 in integers, Z in
// buffers) so that a call that writes nothing can be told from one that writes a result. Converted
// strings also need Init and then SetLanguage.
const char kItems[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<r><item>a</item><item>bb</item><item>ccc</item><n>12.9</n><m>-3.7</m><x>abc</x>"
                      "<s>abcdef</s><e>\xC3\xA9t\xC3\xA9</e><id v=\"1\"/><id v=\"22\"/><id v=\"333\"/></r>\n";

// Writes the documents anew for each test and hands out their paths. The fixture itself does not
// load the library; that happens in the child started by inLibrary, so a held file or a chosen
// language ends with the test that made it.
class XPathExportsTest : public ::testing::Test {
protected:
    XPathExportsTest() {
        writeFile(items(), kItems);
        // The same element names as in the first document with other values (1 item instead of 3,
        // n 2 instead of 12.9) tell which file an answer came from.
        writeFile(other(), "<r><item>other</item><n>2</n></r>");
        writeFile(encrypted(), kEncryptedProject);
        writeFile(m_install.file("broken.xml"), "<r><item></r>");
        // The translation library named from the library's own directory: it
        // then loads also where dlopen misses the library's RUNPATH (the
        // AddressSanitizer build intercepts dlopen).
        m_install.writeIni("[GENERAL]\nTHESAU_LIBRARY=./lexiconLib.so\n");
    }
    std::string items() const { return m_install.file("items.xml"); }
    std::string other() const { return m_install.file("other.xml"); }
    std::string encrypted() const { return m_install.file("enc.xml"); }
    std::string missing() const { return m_install.file("missing.xml"); }
    // Runs body in a fresh process with the library of the installation loaded.
    void inLibrary(const std::function<void(const LoadedLibrary &)> &body) {
        std::string library = m_install.libraryPath();
        runInChild(
            [&] {
                LoadedLibrary lib(library);
                // An ASSERT returns from the enclosing lambda, so body is never run on a library
                // that failed to load.
                ASSERT_TRUE(lib.loaded());
                body(lib);
            },
            m_install.path());
    }

    TempInstall m_install;
};

TEST_F(XPathExportsTest, OneShotIntegerReads) {
    inLibrary([&](const LoadedLibrary &lib) {
        // Two kinds of failure are kept apart. An expression that runs but gives no number (the
        // text abc, or an empty selection) answers 0 and sets the value to 0; one that cannot be
        // run, or a file that cannot be read, answers 0 and leaves the 77. Numbers lose their
        // fraction, so -3.7 gives -3 and not -4, and /r/id/@v takes the first of 1, 22 and 333.
        struct Case {
            const char *name;
            std::string file;
            const char *expression;
            int answer, value;
        } cases[] = {
            {"count", items(), "count(//item)", 1, 3},
            {"truncated", items(), "number(/r/n)", 1, 12},
            {"truncated toward zero", items(), "/r/m", 1, -3},
            {"plain path", items(), "/r/id/@v", 1, 1},
            {"not a number", items(), "/r/x", 0, 0},
            {"nothing selected", items(), "/r/none", 0, 0},
            {"syntax error", items(), "/r/n[", 0, 77},
            {"missing file", missing(), "count(//item)", 0, 77},
            {"malformed file", m_install.file("broken.xml"), "count(//item)", 0, 77},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            int value = 77;
            EXPECT_EQ(lib->XPath_GetInt(c.file.c_str(), c.expression, &value), c.answer);
            EXPECT_EQ(value, c.value);
        }
        int value = 77;
        EXPECT_EQ(lib->XPath_GetInt(nullptr, "1", &value), 0);
        EXPECT_EQ(lib->XPath_GetInt(items().c_str(), nullptr, &value), 0);
        EXPECT_EQ(lib->XPath_GetInt(items().c_str(), "1", nullptr), 0);
        EXPECT_EQ(value, 77);
    });
}

TEST_F(XPathExportsTest, OneShotJoinsAreSizedThenRead) {
    inLibrary([&](const LoadedLibrary &lib) {
        // Size 0 asks for the length needed: a; and bb; and ccc; make 2 + 3 + 4 = 9 bytes, and the
        // closing NUL makes 10. The buffer is not written.
        int size = 0;
        GuardedBuffer untouched(4);
        ASSERT_EQ(lib->XPath_GetStrings(items().c_str(), "//item", ";", untouched.data(), &size), 1);
        EXPECT_EQ(size, 10);
        EXPECT_TRUE(untouched.untouched());

        // A NUL follows the text and another goes into the last byte of the buffer; what lies
        // between is left alone. With 12 bytes the text fills 0 to 8, the NULs are at 9 and 11,
        // and byte 10 keeps its Z. A cut still answers 1: 6 bytes hold a;bb; and the NUL, with no
        // sign to the caller but the missing end.
        struct Case {
            const char *name, *expression;
            int size, answer;
            std::string bytes;  // the buffer's bytes after the call
        } cases[] = {
            {"exact", "//item", 10, 1, std::string("a;bb;ccc;\0", 10)},
            {"larger buffer", "//item", 12, 1, std::string("a;bb;ccc;\0Z\0", 12)},
            {"cut", "//item", 6, 1, std::string("a;bb;\0", 6)},
            {"one byte", "//item", 1, 1, std::string("\0", 1)},
            {"attributes", "//id/@v", 10, 1, std::string("1;22;333;\0", 10)},
            {"empty node set", "//none", 3, 1, std::string("\0Z\0", 3)},
            {"a number is not a node set", "count(//item)", 10, 0, std::string(10, 'Z')},
            {"a number, size query", "count(//item)", 0, 0, std::string()},
            {"syntax error", "//item[", 10, 0, std::string(10, 'Z')},
            {"negative size", "//item", -1, 0, std::string()},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            // A negative size must not reach the cast, where -1 would become a huge unsigned
            // length.
            GuardedBuffer buffer(c.size > 0 ? static_cast<std::size_t>(c.size) : 0);
            // The export takes the size by pointer, so it gets a copy to compare with the case
            // afterwards: in these cases, unlike a successful size query, the size stays as given.
            int taille = c.size;
            EXPECT_EQ(lib->XPath_GetStrings(items().c_str(), c.expression, ";", buffer.data(), &taille), c.answer);
            EXPECT_EQ(taille, c.size);
            EXPECT_BYTES_EQ(c.bytes, buffer.bytes());
            EXPECT_TRUE(buffer.guardsIntact());
        }

        GuardedBuffer buffer(10);
        size = 10;
        EXPECT_EQ(lib->XPath_GetStrings(nullptr, "//item", ";", buffer.data(), &size), 0);
        EXPECT_EQ(lib->XPath_GetStrings(items().c_str(), nullptr, ";", buffer.data(), &size), 0);
        EXPECT_EQ(lib->XPath_GetStrings(items().c_str(), "//item", nullptr, buffer.data(), &size), 0);
        EXPECT_EQ(lib->XPath_GetStrings(items().c_str(), "//item", ";", buffer.data(), nullptr), 0);
        EXPECT_EQ(lib->XPath_GetStrings(items().c_str(), "//item", ";", nullptr, &size), 0);
        EXPECT_EQ(lib->XPath_GetStrings(missing().c_str(), "//item", ";", buffer.data(), &size), 0);
        // Even a size query needs a buffer: with a null one it is refused and the size stays 0.
        size = 0;
        EXPECT_EQ(lib->XPath_GetStrings(items().c_str(), "//item", ";", nullptr, &size), 0);
        EXPECT_EQ(size, 0);
        EXPECT_TRUE(buffer.untouched());
    });
}

TEST_F(XPathExportsTest, TheHeldFileAnswersUntilAnotherOpeningOrAClose) {
    inLibrary([&](const LoadedLibrary &lib) {
        int value = 0;
        EXPECT_EQ(lib->XPath_GetIntEx("1", &value), 0);  // nothing held yet
        lib->XPath_Close();                              // nothing to close

        ASSERT_EQ(lib->XPath_Open(items().c_str()), 1);
        EXPECT_EQ(lib->XPath_GetIntEx("count(//item)", &value), 1);
        EXPECT_EQ(value, 3);
        EXPECT_EQ(lib->XPath_GetIntEx("/r/n", &value), 1);
        EXPECT_EQ(value, 12);
        EXPECT_EQ(lib->XPath_GetIntEx("/r/n", nullptr), 0);
        EXPECT_EQ(lib->XPath_GetIntEx(nullptr, &value), 0);

        // A second opening replaces the first; the same expressions answer from it.
        ASSERT_EQ(lib->XPath_Open(other().c_str()), 1);
        EXPECT_EQ(lib->XPath_GetIntEx("/r/n", &value), 1);
        EXPECT_EQ(value, 2);
        EXPECT_EQ(lib->XPath_GetIntEx("count(//item)", &value), 1);
        EXPECT_EQ(value, 1);

        // One-shot reads leave the held file alone.
        EXPECT_EQ(lib->XPath_GetInt(items().c_str(), "count(//item)", &value), 1);
        EXPECT_EQ(lib->XPath_GetIntEx("count(//item)", &value), 1);
        EXPECT_EQ(value, 1);

        // A failed opening drops the held file just as a close does. The functions are lambdas
        // without captures, since only these convert to a plain function pointer; the path is
        // therefore passed as an argument, and ignored where it is empty.
        struct Closing {
            const char *name;
            int (*open)(const LoadedLibrary &, const std::string &);
            std::string path;
        } closings[] = {
            {"null path", [](const LoadedLibrary &l, const std::string &) { return l->XPath_Open(nullptr); }, ""},
            {"missing file", [](const LoadedLibrary &l, const std::string &p) { return l->XPath_Open(p.c_str()); },
             missing()},
            {"malformed file", [](const LoadedLibrary &l, const std::string &p) { return l->XPath_Open(p.c_str()); },
             m_install.file("broken.xml")},
            {"close",
             [](const LoadedLibrary &l, const std::string &) {
                 l->XPath_Close();
                 return 0;
             },
             ""},
        };
        for (const Closing &c : closings) {
            SCOPED_TRACE(c.name);
            ASSERT_EQ(lib->XPath_Open(items().c_str()), 1);
            EXPECT_EQ(c.open(lib, c.path), 0);
            value = 77;
            // The expression 1 needs no node, so it can fail here just for want of a held file.
            EXPECT_EQ(lib->XPath_GetIntEx("1", &value), 0);
            EXPECT_EQ(value, 77);
            GuardedBuffer buffer(8);
            EXPECT_EQ(lib->XPath_GetStringEx("/r/s", buffer.data(), 8, 0), 0);
            EXPECT_TRUE(buffer.untouched());
        }
        lib->XPath_Close();
    });
}

TEST_F(XPathExportsTest, HeldStringReadsWithoutConversionAreUtf8AndCut) {
    inLibrary([&](const LoadedLibrary &lib) {
        ASSERT_EQ(lib->XPath_Open(items().c_str()), 1);
        // Size 0 is refused here, while the joined reads take it as a size query. Sizes count
        // bytes: the accented word takes 2 + 1 + 2 bytes in UTF-8 and fits 6 with its NUL. A node
        // set gives the text of its first node, and a number its decimal text.
        struct Case {
            const char *name, *expression;
            int size, answer;
            std::string bytes;
        } cases[] = {
            {"fits", "/r/s", 7, 1, std::string("abcdef\0", 7)},
            {"room to spare", "/r/s", 8, 1, std::string("abcdef\0\0", 8)},
            {"cut", "/r/s", 4, 1, std::string("abc\0", 4)},
            {"one byte", "/r/s", 1, 1, std::string("\0", 1)},
            {"UTF-8 unconverted", "/r/e", 6, 1, std::string("\xC3\xA9t\xC3\xA9\0", 6)},
            {"first node of a node set", "//item", 3, 1, std::string("a\0\0", 3)},
            {"number", "count(//item)", 2, 1, std::string("3\0", 2)},
            {"zero size", "/r/s", 0, 0, std::string()},
            {"negative size", "/r/s", -5, 0, std::string()},
            {"syntax error", "/r/s[", 4, 0, std::string(4, 'Z')},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            GuardedBuffer buffer(c.size > 0 ? static_cast<std::size_t>(c.size) : 0);
            EXPECT_EQ(lib->XPath_GetStringEx(c.expression, buffer.data(), c.size, 0), c.answer);
            EXPECT_BYTES_EQ(c.bytes, buffer.bytes());
            EXPECT_TRUE(buffer.guardsIntact());
        }
        EXPECT_EQ(lib->XPath_GetStringEx(nullptr, GuardedBuffer(4).data(), 4, 0), 0);
        EXPECT_EQ(lib->XPath_GetStringEx("/r/s", nullptr, 4, 0), 0);
        lib->XPath_Close();
    });
}

TEST_F(XPathExportsTest, ConvertedReadsNeedALanguage) {
    inLibrary([&](const LoadedLibrary &lib) {
        ASSERT_EQ(lib->Init(), 1);
        // No language yet: the UTF-8 value is in the buffer, the answer is 0.
        GuardedBuffer before(8);
        EXPECT_EQ(lib->XPath_GetString(items().c_str(), "/r/e", before.data(), 8), 0);
        EXPECT_BYTES_EQ(std::string("\xC3\xA9t\xC3\xA9\0", 6), before.bytes().substr(0, 6));
        ASSERT_EQ(lib->XPath_Open(items().c_str()), 1);
        GuardedBuffer held(8);
        EXPECT_EQ(lib->XPath_GetStringEx("/r/e", held.data(), 8, 1), 0);
        EXPECT_BYTES_EQ(std::string("\xC3\xA9t\xC3\xA9\0", 6), held.bytes().substr(0, 6));

        T_ErrorReport report{};
        ASSERT_EQ(lib->SetLanguage("fr", "fr", 0, &report), 1) << report.m_iCode;
        // The size limits the converted bytes: in Windows-1252 the accented word is 3 bytes, E9 t
        // E9, so size 3 keeps two of them and the NUL. An empty selection is a success with an
        // empty string here, although the integer read of the same path answers 0.
        struct Case {
            const char *name, *expression;
            int size, answer;
            std::string bytes;
        } cases[] = {
            {"converted into Windows-1252", "/r/e", 8, 1, std::string("\xE9t\xE9\0", 4)},
            {"converted and cut", "/r/e", 3, 1, std::string("\xE9t\0", 3)},
            {"ASCII cut", "/r/s", 4, 1, std::string("abc\0", 4)},
            {"one byte", "/r/e", 1, 1, std::string("\0", 1)},
            {"empty value", "/r/none", 4, 1, std::string("\0", 1)},
            {"zero size", "/r/s", 0, 0, std::string()},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            GuardedBuffer oneShot(c.size > 0 ? static_cast<std::size_t>(c.size) : 0);
            EXPECT_EQ(lib->XPath_GetString(items().c_str(), c.expression, oneShot.data(), c.size), c.answer);
            EXPECT_BYTES_EQ(c.bytes, oneShot.bytes().substr(0, c.bytes.size()));
            EXPECT_TRUE(oneShot.guardsIntact());
            // The same case goes to the held file with conversion switched on by the last
            // argument, and has to give the same answer and bytes as the one-shot read.
            GuardedBuffer fromHeld(c.size > 0 ? static_cast<std::size_t>(c.size) : 0);
            EXPECT_EQ(lib->XPath_GetStringEx(c.expression, fromHeld.data(), c.size, 1), c.answer);
            EXPECT_BYTES_EQ(c.bytes, fromHeld.bytes().substr(0, c.bytes.size()));
            EXPECT_TRUE(fromHeld.guardsIntact());
        }
        GuardedBuffer buffer(8);
        EXPECT_EQ(lib->XPath_GetString(nullptr, "/r/s", buffer.data(), 8), 0);
        EXPECT_EQ(lib->XPath_GetString(items().c_str(), nullptr, buffer.data(), 8), 0);
        EXPECT_EQ(lib->XPath_GetString(items().c_str(), "/r/s", nullptr, 8), 0);
        EXPECT_EQ(lib->XPath_GetString(missing().c_str(), "/r/s", buffer.data(), 8), 0);
        EXPECT_TRUE(buffer.untouched());
        lib->XPath_Close();
        lib->Close();
    });
}

TEST_F(XPathExportsTest, KeyedOpeningDecryptsTheHeldFile) {
    inLibrary([&](const LoadedLibrary &lib) {
        ASSERT_EQ(lib->Init(), 1);
        ASSERT_EQ(lib->XPath_OpenEx(encrypted().c_str(), kFixtureKey, 16), 1);
        int value = 0;
        EXPECT_EQ(lib->XPath_GetIntEx("/projet/secret/montant", &value), 1);
        EXPECT_EQ(value, 42);
        // local-name() finds the element without a namespace prefix having to be registered. A
        // count of 0 shows that the encrypted part was replaced by its content and not just read
        // beside it.
        EXPECT_EQ(lib->XPath_GetIntEx("count(//*[local-name()='EncryptedData'])", &value), 1);
        EXPECT_EQ(value, 0);
        GuardedBuffer buffer(8);
        EXPECT_EQ(lib->XPath_GetStringEx("/projet/titre", buffer.data(), 8, 0), 1);
        EXPECT_EQ(std::string(buffer.data()), "@P1");

        // A file without encrypted parts opens as with the plain opening.
        ASSERT_EQ(lib->XPath_OpenEx(items().c_str(), kFixtureKey, 16), 1);
        EXPECT_EQ(lib->XPath_GetIntEx("count(//item)", &value), 1);
        EXPECT_EQ(value, 3);

        unsigned char wrongKey[16];
        std::memcpy(wrongKey, kFixtureKey, 16);
        // Changing one byte keeps the length right, so this key can be refused just for its value.
        wrongKey[0] ^= 0x55;
        struct Case {
            const char *name;
            std::string path;  // empty: a null path
            const unsigned char *key;
            int size;
        } failures[] = {
            {"another key", encrypted(), wrongKey, 16},   {"a key of the wrong size", encrypted(), kFixtureKey, 5},
            {"no key", encrypted(), nullptr, 16},         {"no path", "", kFixtureKey, 16},
            {"missing file", missing(), kFixtureKey, 16},
        };
        for (const Case &c : failures) {
            SCOPED_TRACE(c.name);
            ASSERT_EQ(lib->XPath_Open(items().c_str()), 1);
            EXPECT_EQ(lib->XPath_OpenEx(c.path.empty() ? nullptr : c.path.c_str(), c.key, c.size), 0);
            value = 77;
            EXPECT_EQ(lib->XPath_GetIntEx("1", &value), 0);
            EXPECT_EQ(value, 77);
        }
        lib->XPath_Close();
        lib->Close();
    });
}

TEST_F(XPathExportsTest, TracesShowTheHeldFilesLifeButNoDecryptedValue) {
    {
        // Asked in the test body because GTEST_SKIP returns from the function it stands in; inside
        // the lambda it would leave only the lambda. The block ends the probe before the child
        // starts.
        LoadedLibrary probe(m_install.libraryPath());
        if (probe->InitialisationXML == nullptr) GTEST_SKIP() << "the trace switch needs ORVANE_InitialisationXML";
    }
    inLibrary([&](const LoadedLibrary &lib) {
        ASSERT_EQ(lib->Init(), 1);
        switchTraceOn(lib.api());
        // The capture starts after the switch, so the text holds just what the calls below trace.
        StderrCapture capture;
        GuardedBuffer buffer(8);
        EXPECT_EQ(lib->XPath_GetStringEx("/r/s", buffer.data(), 8, 0), 0);
        int size = 0;
        EXPECT_EQ(lib->XPath_GetStrings(items().c_str(), "//item", ";", buffer.data(), &size), 1);
        ASSERT_EQ(lib->XPath_Open(items().c_str()), 1);
        // Replacing the held file is what yields the two Free lines expected between the second
        // Open and its SUCCEED.
        ASSERT_EQ(lib->XPath_Open(other().c_str()), 1);
        int value = 0;
        EXPECT_EQ(lib->XPath_GetIntEx("/r/n", &value), 1);
        EXPECT_EQ(lib->XPath_GetStringEx("/r/item", buffer.data(), 8, 0), 1);
        ASSERT_EQ(lib->XPath_OpenEx(encrypted().c_str(), kFixtureKey, 16), 1);
        EXPECT_EQ(lib->XPath_GetStringEx("/projet/secret/montant", buffer.data(), 8, 0), 1);
        EXPECT_EQ(std::string(buffer.data()), "42");
        lib->XPath_Close();
        lib->Close();
        // Read after the closing calls, so that the release of the last document is in the text.
        std::string text = capture.text();
        // Lines expected in this order, with others allowed in between. The value "other", from a
        // plain file, is traced; for the decrypted read the list asks for the expression and the
        // arrow alone.
        const char *lines[] = {
            "--- ORVANE_XPath_GetStringEx Begin ---\n",
            "ORVANE_XPath_GetStringEx : File must be open !\n",
            "ORVANE_XPath_GetStringEx End\n",
            "--- ORVANE_XPath_GetStrings ---\n",
            "ORVANE_XPath_GetStringGenEx Begin\n",
            "ORVANE_XPath_GetStringGenEx end\n",
            "--- ORVANE_XPath_Open ---\n",
            "C_FileManager::open SUCCEED\n",
            "--- ORVANE_XPath_Open ---\n",
            "C_FileManager::close () : Free m_pXmlCtx\n",
            "C_FileManager::close () : Free m_pDoc\n",
            "C_FileManager::open SUCCEED\n",
            "--- ORVANE_XPath_GetIntEx ---\n",
            "--- ORVANE_XPath_GetInt ---\n",
            "--- ORVANE_XPath_GetStringEx Begin ---\n",
            "ORVANE_XPath_GetStringGen Begin\n",
            "/r/item",
            "other",
            "ORVANE_XPath_GetStringEx End\n",
            "--- ORVANE_XPath_OpenEx ---\n",
            "C_FileManager::open SUCCEED\n",
            "/projet/secret/montant",
            "') => ",
            "ORVANE_XPath_GetStringGen end\n",
            "C_FileManager::close () : Free m_pDoc\n",
        };
        std::size_t at = 0;
        for (const char *line : lines) {
            std::size_t found = text.find(std::string("\nXML: ") + line, at);
            ASSERT_NE(found, std::string::npos) << "missing in order: " << escaped(line) << "\n" << escaped(text);
            // The pattern begins with the newline that ends the line before. Moving on by one byte
            // steps past this match, so a repeated line such as the second Open has to be found
            // again further on, yet keeps the newline that the next pattern needs.
            at = found + 1;
        }
        // A value is traced at the start of a line, as "other" is above, so this is where 42 would
        // appear.
        EXPECT_EQ(text.find("\nXML: 42"), std::string::npos) << escaped(text);
        EXPECT_EQ(text.find("0123456789abcdef"), std::string::npos);
    });
}

}  // namespace
