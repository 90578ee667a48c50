// The memory exports: a tree translated in memory and dumped, a stylesheet
// applied to a buffer, and the buffers handed back to the library.
#include "api/OperationsFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace orvane::test {
namespace {

// Exercises the exports that work on XML in memory: the translation of a tree, the projection
// through a stylesheet with and without translation, and the release of the result. A call that
// succeeds sets the host's pointer and length, and the buffer must go back through FreeBufferXML,
// which also clears the pointer. A call that fails answers 0 and leaves both as they were. Each
// test makes its calls inside withFrench, under which @P12 becomes Bonjour and @P13 becomes Monde.
const char kDeclaration[] = "<?xml version=\"1.0\"?>\n";

// Copies the result by its length before releasing it, so the text stays valid afterwards. A
// failed call returns "(failed)", which cannot match an expected dump since those begin with the
// XML declaration; the buffer is then neither read nor freed.
std::string translated(const LoadedLibrary &lib, const std::string &xml, int *answer = nullptr) {
    char *buffer = nullptr;
    int length = -1;
    int ok = lib->TranslateBufferXML(xml.c_str(), &buffer, &length);
    if (answer != nullptr) *answer = ok;
    if (!ok) return "(failed)";
    std::string text(buffer, static_cast<std::size_t>(length));
    EXPECT_EQ(1, lib->FreeBufferXML(&buffer));
    EXPECT_EQ(nullptr, buffer);
    return text;
}

// The cases pin down what the walk touches: attribute values, and the first child of an element
// when it is plain text. When r holds an element b with @P12, followed by the text @P13, the first
// child of b is text and becomes Bonjour, but the first child of r is b, so @P13 stays. An element
// with the xsl prefix keeps its attributes, and a code inside a longer text, as in "abc @P12", is
// left alone.
TEST(OperationsBuffers, TranslationWalkOfTheTree) {
    const struct {
        const char *name;
        const char *xml;
        const char *expected;  // the dump after the declaration line
    } kCases[] = {
        {"attribute and first text child", "<r a=\"@P12\"><t>@P13</t></r>", "<r a=\"Bonjour\"><t>Monde</t></r>\n"},
        {"text after an element is not the first child", "<r><b>@P12</b>@P13</r>", "<r><b>Bonjour</b>@P13</r>\n"},
        {"text before an element is", "<r>@P12<b>x</b>@P13</r>", "<r>Bonjour<b>x</b>@P13</r>\n"},
        {"a comment first hides the text", "<r><!--c-->@P12</r>", "<r><!--c-->@P12</r>\n"},
        {"CDATA is not translated", "<r><![CDATA[@P12]]></r>", "<r><![CDATA[@P12]]></r>\n"},
        {"xsl: element keeps its attributes; its text is translated",
         "<r xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"><xsl:text a=\"@P12\">@P13</xsl:text></r>",
         "<r xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"><xsl:text a=\"@P12\">Monde</xsl:text></r>\n"},
        {"other prefixes translate their attributes", "<r xmlns:x=\"urn:x\"><x:text a=\"@P12\">@P13</x:text></r>",
         "<r xmlns:x=\"urn:x\"><x:text a=\"Bonjour\">Monde</x:text></r>\n"},
        {"namespaced attribute translated in place", "<r xmlns:a=\"urn:a\" a:title=\"@T5\"/>",
         "<r xmlns:a=\"urn:a\" a:title=\"Titre\"/>\n"},
        {"namespaced and plain attribute of one name", "<r xmlns:a=\"urn:a\" a:title=\"@T5\" title=\"@P12\"/>",
         "<r xmlns:a=\"urn:a\" a:title=\"Titre\" title=\"Bonjour\"/>\n"},
        {"translation stored as text, not markup", "<r a=\"@P14\">@P14</r>",
         "<r a=\"&lt;b&gt;gras&amp;co\">&lt;b&gt;gras&amp;co</r>\n"},
        {"plain texts untouched", "<r a=\"plain\">abc @P12</r>", "<r a=\"plain\">abc @P12</r>\n"},
        {"entities substituted before the walk", "<!DOCTYPE r [<!ENTITY code \"@P12\">]><r>&code;</r>",
         "<!DOCTYPE r [\n<!ENTITY code \"@P12\">\n]>\n<r>Bonjour</r>\n"},
    };
    withFrench([&](const LoadedLibrary &lib, const TempInstall &) {
        for (const auto &item : kCases) {
            SCOPED_TRACE(item.name);
            EXPECT_BYTES_EQ(std::string(kDeclaration) + item.expected, translated(lib, item.xml));
        }
    });
}

// Both \xE9 bytes must come back as single bytes: a dump in UTF-8 would hold two bytes for each,
// and the comparison would fail.
TEST(OperationsBuffers, DumpKeepsTheDeclaredEncoding) {
    withFrench([&](const LoadedLibrary &lib, const TempInstall &) {
        EXPECT_BYTES_EQ("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r a=\"Bonjour\">\xE9t\xE9</r>\n",
                        translated(lib, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"@P12\">\xE9t\xE9</r>"));
    });
}

TEST(OperationsBuffers, FailuresLeaveTheHostPointerAndLength) {
    withFrench([&](const LoadedLibrary &lib, const TempInstall &install) {
        writeFile(install.file("copy.xsl"), kIdentityXsl);
        // The library's own binary serves as a stylesheet that exists but is not XML, which
        // separates a parse failure from a missing file.
        std::string xsl = install.file("copy.xsl"), notXml = install.libraryPath();
        const struct {
            const char *name;
            const char *xml;
            const char *xsl;  // null: the translation export
        } kCases[] = {
            {"translate: not well-formed", "<r><t></r>", nullptr},
            {"translate: empty text", "", nullptr},
            {"translate: null text", nullptr, nullptr},
            {"project: not well-formed", "<r><t></r>", xsl.c_str()},
            {"project: missing stylesheet", "<r/>", "/nonexistent/none.xsl"},
            {"project: stylesheet not well-formed", "<r/>", notXml.c_str()},
            {"project: empty stylesheet path", "<r/>", ""},
            {"project: null text", nullptr, xsl.c_str()},
        };
        for (const auto &item : kCases) {
            SCOPED_TRACE(item.name);
            // The address of a local array and the length 12345 are values no call would produce,
            // so they reveal a write to the host's variables, even one of null or 0.
            char sentinel[] = "host";
            char *buffer = sentinel;
            int length = 12345;
            if (item.xsl == nullptr) {
                EXPECT_EQ(0, lib->TranslateBufferXML(item.xml, &buffer, &length));
            } else {
                EXPECT_EQ(0, lib->ProjectBufferXML(item.xml, item.xsl, &buffer, &length));
                EXPECT_EQ(0, lib->ProjectNotTranslatedBufferXML(item.xml, item.xsl, &buffer, &length));
            }
            EXPECT_EQ(sentinel, buffer);
            EXPECT_EQ(12345, length);
        }
        // From here an output address itself is null. The buffer pointer that is still passed in
        // two of the calls must stay untouched, which the last check confirms.
        int length = 0;
        char *buffer = nullptr;
        EXPECT_EQ(0, lib->TranslateBufferXML("<r/>", nullptr, &length));
        EXPECT_EQ(0, lib->TranslateBufferXML("<r/>", &buffer, nullptr));
        EXPECT_EQ(0, lib->ProjectBufferXML("<r/>", xsl.c_str(), nullptr, &length));
        EXPECT_EQ(0, lib->ProjectNotTranslatedBufferXML("<r/>", xsl.c_str(), &buffer, nullptr));
        EXPECT_EQ(nullptr, buffer);
    });
}

TEST(OperationsBuffers, ProjectionOfTheTranslatedAndTheUntranslatedSource) {
    withFrench([&](const LoadedLibrary &lib, const TempInstall &install) {
        writeFile(install.file("out.xsl"),
                  "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                  "<xsl:template match=\"/\"><out n=\"{/r/@n}\"><xsl:value-of select=\"/r/t\"/></out></xsl:template>"
                  "</xsl:stylesheet>");
        // The stylesheet copies the attribute n and the text of t into out, so one source shows
        // both: translated it gives Monde and Bonjour, untranslated the codes @P13 and @P12 come
        // through.
        const char *source = "<r n=\"@P13\"><t>@P12</t></r>";
        const struct {
            const char *name;
            decltype(lib->ProjectBufferXML) run;
            const char *expected;
        } kCases[] = {
            {"translated", lib->ProjectBufferXML, "<out n=\"Monde\">Bonjour</out>\n"},
            {"not translated", lib->ProjectNotTranslatedBufferXML, "<out n=\"@P13\">@P12</out>\n"},
        };
        for (const auto &item : kCases) {
            SCOPED_TRACE(item.name);
            char *buffer = nullptr;
            int length = 0;
            ASSERT_EQ(1, item.run(source, install.file("out.xsl").c_str(), &buffer, &length));
            EXPECT_BYTES_EQ(std::string(kDeclaration) + item.expected,
                            std::string(buffer, static_cast<std::size_t>(length)));
            EXPECT_EQ(1, lib->FreeBufferXML(&buffer));
        }
    });
}

TEST(OperationsBuffers, FreeingTwiceIsAnsweredZero) {
    withFrench([&](const LoadedLibrary &lib, const TempInstall &) {
        char *buffer = nullptr;
        int length = 0;
        ASSERT_EQ(1, lib->TranslateBufferXML("<r/>", &buffer, &length));
        ASSERT_NE(nullptr, buffer);
        EXPECT_EQ(1, lib->FreeBufferXML(&buffer));
        EXPECT_EQ(nullptr, buffer);
        // The first release set the pointer to null, so this call sees null rather than freed
        // memory; a null address is answered the same way.
        EXPECT_EQ(0, lib->FreeBufferXML(&buffer));
        EXPECT_EQ(0, lib->FreeBufferXML(nullptr));
    });
}

}  // namespace
}  // namespace orvane::test
