// ORVANE_ProjectXML: a source file through a stylesheet into an output file,
// with the HTML serializer (mode 1) or the stylesheet's own output (others).
#include "api/OperationsFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace orvane::test {
namespace {

// The source's title through a parameter-aware stylesheet that also brings
// a translation code of its own and an empty element.
const char kSource[] = "<r><t>@P12</t></r>";
const char kStylesheet[] = "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                           "<xsl:output method=\"xml\" encoding=\"UTF-8\" indent=\"yes\"/>"
                           "<xsl:param name=\"who\" select=\"'nobody'\"/>"
                           "<xsl:template match=\"/\"><out><p><xsl:value-of select=\"/r/t\"/></p><p>@P13</p><br/>"
                           "<who><xsl:value-of select=\"$who\"/></who></out></xsl:template>"
                           "</xsl:stylesheet>";

// Runs body with the library started in French and the source and the
// stylesheet in the installation.
template <typename Body>
void withProject(Body body) {
    withFrench([&](const LoadedLibrary &lib, const TempInstall &install) {
        writeFile(install.file("in.xml"), kSource);
        writeFile(install.file("out.xsl"), kStylesheet);
        body(lib, install);
    });
}

TEST(OperationsProjectFile, OutputModesTranslationAndParameters) {
    const char *quoted[] = {"who", "'Paul'", nullptr};
    const char *unquoted[] = {"who", "Paul", nullptr};
    const struct {
        const char *name;
        int mode;
        const char **parameters;
        unsigned char translate;
        const char *expected;
    } kCases[] = {
        // Mode 1: the result is translated, then written by the HTML
        // serializer (binary, "<br>", no declaration).
        {"mode 1 translated", 1, nullptr, 1, "<out><p>Bonjour</p>\n<p>Monde</p>\n<br><who>nobody</who></out>\n"},
        {"mode 1 not translated", 1, nullptr, 0, "<out><p>@P12</p>\n<p>@P13</p>\n<br><who>nobody</who></out>\n"},
        {"mode 1 quoted parameter", 1, quoted, 0, "<out><p>@P12</p>\n<p>@P13</p>\n<br><who>Paul</who></out>\n"},
        {"mode 1 unquoted parameter is an expression", 1, unquoted, 0,
         "<out><p>@P12</p>\n<p>@P13</p>\n<br><who></who></out>\n"},
        // Other modes: the source is translated, the stylesheet's own output
        // written in text mode; parameters are not passed.
        {"mode 0 translated", 0, quoted, 1,
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<out>\r\n  <p>Bonjour</p>\r\n  <p>@P13</p>\r\n  <br/>\r\n"
         "  <who>nobody</who>\r\n</out>\r\n"},
        {"mode 2 not translated", 2, quoted, 0,
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<out>\r\n  <p>@P12</p>\r\n  <p>@P13</p>\r\n  <br/>\r\n"
         "  <who>nobody</who>\r\n</out>\r\n"},
        {"translation only for the value 1", 0, nullptr, 2,
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<out>\r\n  <p>@P12</p>\r\n  <p>@P13</p>\r\n  <br/>\r\n"
         "  <who>nobody</who>\r\n</out>\r\n"},
    };
    withProject([&](const LoadedLibrary &lib, const TempInstall &install) {
        for (const auto &item : kCases) {
            SCOPED_TRACE(item.name);
            std::string out = install.file("out.html");
            ASSERT_EQ(1, lib->ProjectXML(install.file("in.xml").c_str(), install.file("out.xsl").c_str(), out.c_str(),
                                         item.mode, item.parameters, item.translate));
            EXPECT_BYTES_EQ(item.expected, readFile(out));
        }
    });
}

TEST(OperationsProjectFile, FailuresAndTheOutputLeftBehind) {
    const struct {
        const char *name;
        const char *input;  // below the installation
        const char *xsl;
        int mode;
        bool outputLeft;  // an empty output file is left
    } kCases[] = {
        {"mode 0, stylesheet missing", "in.xml", "none.xsl", 0, true},
        {"mode 0, stylesheet not well-formed", "in.xml", "in.xml.broken", 0, true},
        {"mode 1, stylesheet missing", "in.xml", "none.xsl", 1, false},
        {"mode 0, source missing", "none.xml", "out.xsl", 0, false},
        {"mode 1, source missing", "none.xml", "out.xsl", 1, false},
        {"mode 0, source not well-formed", "in.xml.broken", "out.xsl", 0, false},
    };
    withProject([&](const LoadedLibrary &lib, const TempInstall &install) {
        writeFile(install.file("in.xml.broken"), "<r><t></r>");
        for (const auto &item : kCases) {
            SCOPED_TRACE(item.name);
            std::string out = install.file("out.html");
            writeFile(out, "from an earlier run");
            for (unsigned char translate : {0, 1}) {
                EXPECT_EQ(0, lib->ProjectXML(install.file(item.input).c_str(), install.file(item.xsl).c_str(),
                                             out.c_str(), item.mode, nullptr, translate));
                // Any other failure leaves the output as it was.
                EXPECT_EQ(item.outputLeft ? "" : "from an earlier run", readFile(out));
                writeFile(out, "from an earlier run");
            }
        }
        std::string in = install.file("in.xml"), xsl = install.file("out.xsl"), out = install.file("o.html");
        EXPECT_EQ(0, lib->ProjectXML(nullptr, xsl.c_str(), out.c_str(), 0, nullptr, 0));
        EXPECT_EQ(0, lib->ProjectXML(in.c_str(), nullptr, out.c_str(), 0, nullptr, 0));
        EXPECT_EQ(0, lib->ProjectXML(in.c_str(), xsl.c_str(), nullptr, 0, nullptr, 0));
        EXPECT_EQ(0, lib->ProjectXML("", xsl.c_str(), out.c_str(), 1, nullptr, 0));
        EXPECT_EQ(0, lib->ProjectXML(in.c_str(), xsl.c_str(), "", 1, nullptr, 0));
        // An output that cannot be created is a failure in both modes.
        for (const std::string &unwritable : {install.file("no/such/folder/o.html"), install.workDir()}) {
            for (int mode : {0, 1}) {
                SCOPED_TRACE(unwritable + ", mode " + std::to_string(mode));
                EXPECT_EQ(0, lib->ProjectXML(in.c_str(), xsl.c_str(), unwritable.c_str(), mode, nullptr, 1));
            }
        }
    });
}

TEST(OperationsProjectFile, OutputNamingAnInputIsRefusedBeforeAnythingIsDeleted) {
    withProject([&](const LoadedLibrary &lib, const TempInstall &install) {
        std::string in = install.file("in.xml"), xsl = install.file("out.xsl");
        const struct {
            const char *name;
            std::string output;
        } kCases[] = {
            {"the input itself", in},
            {"the input by another spelling", install.path() + "/Work/../in.xml"},
            {"the stylesheet", xsl},
        };
        for (const auto &item : kCases) {
            SCOPED_TRACE(item.name);
            for (int mode : {0, 1}) {
                EXPECT_EQ(0, lib->ProjectXML(in.c_str(), xsl.c_str(), item.output.c_str(), mode, nullptr, 1));
                EXPECT_EQ(kSource, readFile(in));
                EXPECT_EQ(kStylesheet, readFile(xsl));
            }
        }
    });
}

}  // namespace
}  // namespace orvane::test
