// ORVANE_ParseAndTranslate, ORVANE_FileModificationsEx and
// ORVANE_FileModifications through the shared library of an installation
// with the real companions: a French XLIFF dictionary and the Windows-1252
// converter.
#include "support/TestSupport.h"

#include <orvane/Orvane_lib.h>

#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <vector>

using namespace orvane::test;

namespace {

// Three units for three concerns. P12 is plain text, T5 holds the characters that XML escapes
// differently in text and in attributes, and L7 holds a line feed, written as a character
// reference so that it is plainly part of the value.
const char kDictionary[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<xliff version=\"1.2\"><file source-language=\"en\" target-language=\"fr\" datatype=\"plaintext\" "
    "original=\"stream\"><body>\n"
    "<trans-unit id=\"P12\"><source>Hello</source><target>Bonjour</target></trans-unit>\n"
    "<trans-unit id=\"T5\"><source>x</source><target>Fin &amp; \"suite\" &lt;b&gt;</target></trans-unit>\n"
    "<trans-unit id=\"L7\"><source>x</source><target>ligne&#10;deux</target></trans-unit>\n"
    "</body></file></xliff>\n";

// Heads each expected copy, although the inputs have no declaration: the library writes its own,
// ended by CR LF.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

// Started stops after Init, the state in which calls that need a language are refused. Language
// goes on to set French and add the dictionary.
enum class Ready { Started, Language };

// Runs body in a child with the installation's library loaded and started,
// French set and the dictionary added when asked.
void withLibrary(const TempInstall &install, Ready ready, const std::function<void(const Api &)> &body) {
    // The translation library by its path in the installation: a bare name is
    // searched from the loading library's RUNPATH, which a sanitizer's dlopen
    // interceptor does not see.
    install.writeIni("[GENERAL]\nTHESAU_LIBRARY=./lexiconLib.so\n");
    // The body runs in the child, so it hands results back to the test through files, which the
    // parent can read afterwards. Variables it changes are not a way back.
    EXPECT_IN_CHILD([&] {
        LoadedLibrary lib(install.libraryPath());
        ASSERT_TRUE(lib.loaded());
        // Loaded until the child ends, as in a host: the leak check then sees
        // what the library still holds instead of what an unload orphaned.
        ASSERT_NE(dlopen(install.libraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
        ASSERT_EQ(lib->Init(), 1);
        if (ready == Ready::Language) {
            // The dictionary is written before it is added, under the name and extension passed
            // apart to AddDico: "stream" and "xlf".
            writeFile(install.file("stream.xlf"), kDictionary);
            T_ErrorReport report{};
            ASSERT_EQ(lib->SetLanguage("fr", "fr", 0, &report), 1) << report.m_iCode;
            ASSERT_EQ(lib->AddDico(install.path().c_str(), "stream", "xlf", "fr", &report), 1) << report.m_iCode;
        }
        body(lib.api());
        lib->Close();
    });
}

TEST(StreamExportsTest, TranslatesTextsAndAttributesByTheirCodes) {
    TempInstall install;
    // A text or attribute value is replaced when it opens with @ and a known code, leading white
    // space aside. In the white space row the input has a line feed and two spaces before @P12;
    // the copy has CR LF and one space before Bonjour. Markup splits a text, so the parts around
    // an element or a processing instruction are looked up separately.
    struct Case {
        const char *name;
        std::string input, expected;
    } cases[] = {
        {"text and attribute", "<r a=\"@P12\" b=\"plain\">@P12</r>",
         kDecl + "<r a=\"Bonjour\" b=\"plain\">Bonjour</r>"},
        {"translation escaped as text and as attribute", "<r a=\"@T5\">@T5</r>",
         kDecl + "<r a=\"Fin &amp; &quot;suite&quot; &lt;b&gt;\">Fin &amp; \"suite\" &lt;b&gt;</r>"},
        {"line feed of a translation: CR LF in text, a reference in an attribute", "<r a=\"@L7\">@L7</r>",
         kDecl + "<r a=\"ligne&#10;deux\">ligne\r\ndeux</r>"},
        {"attributes of an xsl: element copied, its text translated",
         "<xsl:t xmlns:xsl=\"urn:x\" a=\"@P12\">@P12</xsl:t>",
         kDecl + "<xsl:t xmlns:xsl=\"urn:x\" a=\"@P12\">Bonjour</xsl:t>"},
        {"the test is on the element, not the attribute", "<r xmlns:xsl=\"urn:x\" xsl:a=\"@P12\"/>",
         kDecl + "<r xmlns:xsl=\"urn:x\" xsl:a=\"Bonjour\"/>"},
        {"an element named xsl is translated", "<xsl a=\"@P12\"/>", kDecl + "<xsl a=\"Bonjour\"/>"},
        {"upper-case XSL: is translated", "<XSL:t xmlns:XSL=\"urn:x\" a=\"@P12\"/>",
         kDecl + "<XSL:t xmlns:XSL=\"urn:x\" a=\"Bonjour\"/>"},
        {"the texts on each side of a processing instruction translated apart, in their places",
         "<r>@P12<?p d?>@P12</r>", kDecl + "<r>Bonjour<?p d?>Bonjour</r>"},
        {"white space gathered with the text", "<r>\n  @P12</r>", kDecl + "<r>\r\n Bonjour</r>"},
        {"comments, CDATA, names and processing instructions never translated",
         "<P12 x=\"1\"><!--@P12--><![CDATA[@P12]]><?p @P12?></P12>",
         kDecl + "<P12 x=\"1\"><!--@P12--><![CDATA[@P12]]><?p @P12?></P12>"},
        {"text before the code: no translation", "<r>abc @P12</r>", kDecl + "<r>abc @P12</r>"},
        {"each text between two markup events apart", "<r>@P12<b/>@P12</r>", kDecl + "<r>Bonjour<b/>Bonjour</r>"},
    };
    withLibrary(install, Ready::Language, [&](const Api &api) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            // The rows share one child and the same two file names, so each call also has to
            // replace the copy that the row before left behind.
            writeFile(install.file("in.xml"), c.input);
            T_ErrorReport report{};
            EXPECT_EQ(api.ParseAndTranslate(install.file("in.xml").c_str(), install.file("out.xml").c_str(), &report),
                      1);
            EXPECT_EQ(report.m_iCode, XML_RETOUR_OK);
            EXPECT_BYTES_EQ(c.expected, readFile(install.file("out.xml")));
        }
    });
}

TEST(StreamExportsTest, ParseAndTranslateAnswersInTheReportConvention) {
    TempInstall install;
    withLibrary(install, Ready::Language, [&](const Api &api) {
        const std::string in = install.file("in.xml"), out = install.file("out.xml");
        writeFile(in, "<r>@P12</r>");
        // The copy is compared afterwards because the answer cannot tell: without a record the
        // call gives 0, yet the translation has been written in full.
        EXPECT_EQ(api.ParseAndTranslate(in.c_str(), out.c_str(), nullptr), 0) << "no record: 0 even on success";
        EXPECT_BYTES_EQ(kDecl + "<r>Bonjour</r>", readFile(out));

        // The codes separate the causes. A null name is a general failure, an input that cannot be
        // found gives the same code as a malformed one, and an output whose folder does not exist
        // has a code of its own.
        struct Case {
            const char *name;
            const char *input, *output;
            int code;
        } cases[] = {
            {"success", in.c_str(), out.c_str(), XML_RETOUR_OK},
            {"null input", nullptr, out.c_str(), XML_RETOUR_NOK},
            {"null output", in.c_str(), nullptr, XML_RETOUR_NOK},
            {"missing input", "/nonexistent/in.xml", out.c_str(), XML_ERR_FICHIER_MAL_FORME},
            {"output directory missing", in.c_str(), "/nonexistent/out.xml", XML_ERR_CREATION_FICHIER_CIBLE},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            T_ErrorReport report;
            std::memset(&report, 0x5A, sizeof report);
            // The answer follows from the code: 1 goes with XML_RETOUR_OK and 0 with the others,
            // so the table needs no column for it.
            EXPECT_EQ(api.ParseAndTranslate(c.input, c.output, &report), c.code == XML_RETOUR_OK ? 1 : 0);
            EXPECT_EQ(report.m_iCode, c.code);
        }
        T_ErrorReport report{};
        api.ParseAndTranslate("/nonexistent/in.xml", out.c_str(), &report);
        // The literal is split after \xE9 because the next letter, e, is a hexadecimal digit and
        // would be read into the escape.
        EXPECT_STREQ(report.m_szMessage, "Le Fichier xml en entr\xE9"
                                         "e est mal form\xE9.");
    });
}

TEST(StreamExportsTest, ParseAndTranslateInPlaceKeepsTheInputWhole) {
    TempInstall install;
    withLibrary(install, Ready::Language, [&](const Api &api) {
        const std::string in = install.file("in.xml");
        std::string body;
        // Each paragraph takes 16 bytes plus its number, which makes about 400 KB in all. With
        // input and output being the same file, an output opened for writing too early would
        // destroy what had not been read yet, and a small file might not show it.
        for (int i = 0; i < 20000; ++i) body += "<p n=\"" + std::to_string(i) + "\">@P12</p>";
        writeFile(in, "<r>" + body + "</r>");
        T_ErrorReport report{};
        EXPECT_EQ(api.ParseAndTranslate(in.c_str(), in.c_str(), &report), 1) << report.m_iCode;
        std::string copy = readFile(in);
        EXPECT_EQ(copy.compare(0, kDecl.size(), kDecl), 0);
        // The last paragraph and the closing tag stand at the very end of the input, so finding
        // them translated shows that reading did not stop short.
        EXPECT_NE(copy.find("<p n=\"19999\">Bonjour</p></r>"), std::string::npos) << "the whole input was read";
    });
}

TEST(StreamExportsTest, FileModificationsNeedALanguageAndValidArguments) {
    TempInstall install;
    const std::string in = install.file("in.xml"), out = install.file("out.xml");
    const std::string original = "<r><a>old</a></r>";
    writeFile(in, original);
    T_Modification one = textRecord("r/a", "new");
    withLibrary(install, Ready::Started, [&](const Api &api) {
        // No language has been set in this child, so the calls are refused whatever their
        // arguments: with an output, replacing the input, with conversion or without.
        EXPECT_EQ(api.FileModificationsEx(in.c_str(), out.c_str(), 1, &one, 0), 0);
        EXPECT_EQ(api.FileModificationsEx(in.c_str(), nullptr, 1, &one, 1), 0);
        EXPECT_EQ(api.FileModifications(in.c_str(), nullptr, 1, &one), 0);
    });
    // Checked in the parent once the child has ended. The work folder has to be empty too, so a
    // refusal must come before any temporary file is made.
    EXPECT_FALSE(exists(out)) << "no language: no file touched";
    EXPECT_TRUE(std::filesystem::is_empty(install.workDir()));
    withLibrary(install, Ready::Language, [&](const Api &api) {
        // Now the language is there and one argument at a time is wrong: a null input, null
        // records, a count of zero, a negative count. Neither file may change.
        EXPECT_EQ(api.FileModificationsEx(nullptr, out.c_str(), 1, &one, 0), 0);
        EXPECT_EQ(api.FileModificationsEx(in.c_str(), out.c_str(), 1, nullptr, 0), 0);
        EXPECT_EQ(api.FileModificationsEx(in.c_str(), out.c_str(), 0, &one, 0), 0);
        EXPECT_EQ(api.FileModifications(in.c_str(), out.c_str(), -1, &one), 0);
    });
    EXPECT_FALSE(exists(out));
    EXPECT_EQ(readFile(in), original);
}

TEST(StreamExportsTest, FileModificationsWriteTheCopyOrReplaceTheInput) {
    TempInstall install;
    const std::string in = install.file("in.xml"), out = install.file("out.xml");
    withLibrary(install, Ready::Language, [&](const Api &api) {
        // The first record changes the text of r/a and the second its attribute n, addressed as
        // one more step of the path. The third carries 1 as its last argument, which lets it
        // create r/b, an element that the input does not have. The quotes of the second value come
        // out as &quot; in the attribute.
        std::vector<T_Modification> records = {textRecord("r/a", "new"), attributeRecord("r/a/n", "\"q\""),
                                               textRecord("r/b", "made", 1)};
        // A copy taken before the calls, for the byte comparison below.
        const std::vector<T_Modification> before = records;
        const std::string expected = kDecl + "<r><a n=\"&quot;q&quot;\">new</a><b>made</b></r>";

        writeFile(in, "<r><a n=\"1\">old</a></r>");
        EXPECT_EQ(api.FileModificationsEx(in.c_str(), out.c_str(), 3, records.data(), 0), 1);
        EXPECT_BYTES_EQ(expected, readFile(out));
        EXPECT_EQ(readFile(in), "<r><a n=\"1\">old</a></r>");
        EXPECT_EQ(std::memcmp(records.data(), before.data(), records.size() * sizeof(T_Modification)), 0)
            << "the caller's array is never written";

        // A null output means that the input itself is replaced. The result is the same as the
        // copy written by the call before.
        EXPECT_EQ(api.FileModificationsEx(in.c_str(), nullptr, 3, records.data(), 0), 1);
        EXPECT_BYTES_EQ(expected, readFile(in));
        // Calling rfind with position 0 tests for a prefix. A name that starts with ".in.xml."
        // would be a temporary of the replacement that was not moved or removed.
        for (const auto &entry : std::filesystem::directory_iterator(install.path()))
            EXPECT_NE(entry.path().filename().string().rfind(".in.xml.", 0), 0u) << "a temporary was left";

        // The input is put back first because the call before replaced it; otherwise r/b would
        // already exist and the creation would not be exercised again.
        writeFile(in, "<r><a n=\"1\">old</a></r>");
        EXPECT_EQ(api.FileModifications(in.c_str(), in.c_str(), 3, records.data()), 1) << "output naming the input";
        EXPECT_BYTES_EQ(expected, readFile(in));
    });
}

// Values come from the host's code page (Windows-1252 for French); a value
// longer than the field once in UTF-8 is cut after its last whole character.
TEST(StreamExportsTest, ConvertsValuesFromTheHostCodePage) {
    TempInstall install;
    const std::string in = install.file("in.xml"), out = install.file("out.xml");
    const std::string e = "\xC3\xA9";  // é in UTF-8
    // The boundary is 1023 bytes after conversion. 1021 letters and an é make 1023 and are kept;
    // 1022 and an é would make 1024, so the é goes as a whole and 1022 remain, never half a
    // character. An unconverted value may fill all 1024 bytes of the field without a NUL.
    struct Case {
        const char *name;
        std::string value;
        unsigned char conversion;
        std::string written;
    } cases[] = {
        {"converted", "caf\xE9", 1, "caf" + e},
        {"not converted", "caf" + e, 0, "caf" + e},
        {"1023 bytes once converted: kept whole", std::string(1021, 'a') + "\xE9", 1, std::string(1021, 'a') + e},
        {"cut before a character that does not fit", std::string(1022, 'a') + "\xE9", 1, std::string(1022, 'a')},
        {"cut to 1023 bytes", std::string(1023, 'a') + "\xE9", 1, std::string(1023, 'a')},
        {"a full field without NUL", std::string(1024, 'b'), 1, std::string(1023, 'b')},
        {"a full field without NUL, not converted", std::string(1024, 'b'), 0, std::string(1024, 'b')},
    };
    // The element starts out empty, so whatever the copy holds between its tags comes from the
    // record.
    writeFile(in, "<r><a/></r>");
    withLibrary(install, Ready::Language, [&](const Api &api) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            std::vector<T_Modification> records = {textRecord("r/a", c.value)};
            EXPECT_EQ(api.FileModificationsEx(in.c_str(), out.c_str(), 1, records.data(), c.conversion), 1);
            EXPECT_BYTES_EQ(kDecl + "<r><a>" + c.written + "</a></r>", readFile(out));
        }
        // FileModifications has no conversion argument; the host bytes E9 74 E9 have to arrive as
        // UTF-8 all the same.
        std::vector<T_Modification> records = {textRecord("r/a", "\xE9t\xE9")};
        EXPECT_EQ(api.FileModifications(in.c_str(), out.c_str(), 1, records.data()), 1) << "always converts";
        EXPECT_BYTES_EQ(kDecl + "<r><a>" + e + "t" + e + "</a></r>", readFile(out));
    });
}

TEST(StreamExportsTest, ManyRecordsAreAppliedInOnePass) {
    TempInstall install;
    const std::string in = install.file("in.xml"), out = install.file("out.xml");
    std::string input = "<r>", expected = kDecl + "<r>";
    std::vector<T_Modification> records;
    // Each element gets three records, so 2000 elements and the final creation make 6001. For i =
    // 7 the input <e7 k="0">x</e7> becomes <e7 k="7">v7</e7>.
    for (int i = 0; i < 2000; ++i) {
        std::string name = "e" + std::to_string(i);
        input += "<" + name + " k=\"0\">" + "x</" + name + ">";
        expected += "<" + name + " k=\"" + std::to_string(i) + "\">" + "v" + std::to_string(i) + "</" + name + ">";
        records.push_back(textRecord("r/" + name, "v" + std::to_string(i)));
        records.push_back(attributeRecord("r/" + name + "/k", std::to_string(i)));
        // A second record for a text already covered. The expected copy keeps the v value, so the
        // first record for a path wins and "later" must not appear.
        records.push_back(textRecord("r/" + name, "later"));
    }
    // Creates r/new, which can be settled only at the end of r, when it is known that no such
    // element came; it is therefore expected after the last of the others.
    records.push_back(textRecord("r/new", "n", 1));
    input += "</r>";
    expected += "<new>n</new></r>";
    writeFile(in, input);
    withLibrary(install, Ready::Language, [&](const Api &api) {
        EXPECT_EQ(api.FileModificationsEx(in.c_str(), out.c_str(), static_cast<int>(records.size()), records.data(), 0),
                  1);
        EXPECT_BYTES_EQ(expected, readFile(out));
    });
}

}  // namespace
