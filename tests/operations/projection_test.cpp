// The projections to a file in both output modes, on their own: every
// stylesheet may use the EXSLT extensions, whatever ran before in the
// process, and a projection that cannot run leaves the output as the mode
// says (none in mode 1, an empty file in the others).
#include "operations/ProjectionToFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace orvane::test {
namespace {

const char kData[] = "<r><v>3</v><v>11</v><v>7</v><w>a,b,c</w></r>";

// A stylesheet whose template writes <out>body</out>, body using the
// extension of the prefix.
std::string stylesheet(const std::string &prefix, const std::string &uri, const std::string &body) {
    return "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform' xmlns:" + prefix + "='" +
           uri + "' exclude-result-prefixes='" + prefix +
           "'><xsl:output method='xml' encoding='UTF-8'/><xsl:template match='/'><out>" + body +
           "</out></xsl:template></xsl:stylesheet>";
}

TEST(ProjectionToFile, EveryModeOffersTheExsltExtensions) {
    const struct {
        const char *name;
        std::string xsl;
        const char *value;
    } kCases[] = {
        {"math:max", stylesheet("math", "http://exslt.org/math", "<xsl:value-of select='math:max(//v)'/>"), "11"},
        {"str:tokenize",
         stylesheet("str", "http://exslt.org/strings", "<xsl:value-of select='count(str:tokenize(//w, \",\"))'/>"),
         "3"},
        {"exsl:node-set",
         stylesheet("exsl", "http://exslt.org/common",
                    "<xsl:variable name='t'><i>x</i><i>y</i></xsl:variable>"
                    "<xsl:value-of select='count(exsl:node-set($t)/i)'/>"),
         "2"},
    };
    // A fresh process: nothing registered the extensions before.
    runInChild([&] {
        TempDir dir;
        writeFile(dir.file("in.xml"), kData);
        for (const auto &item : kCases) {
            writeFile(dir.file("out.xsl"), item.xsl);
            for (int mode : {0, 1, 0}) {
                SCOPED_TRACE(std::string(item.name) + ", mode " + std::to_string(mode));
                std::string out = dir.file("out.txt");
                EXPECT_TRUE(operations::projectFile(dir.file("in.xml").c_str(), dir.file("out.xsl").c_str(),
                                                    out.c_str(), mode, nullptr, false));
                std::string expected = "<out>" + std::string(item.value) + "</out>";
                EXPECT_BYTES_EQ(mode == 1 ? expected + "\n"
                                          : "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + expected + "\r\n",
                                readFile(out));
            }
        }
    });
}

TEST(ProjectionToFile, AStylesheetThatDoesNotLoadLeavesTheOutputAsTheModeSays) {
    runInChild([] {
        TempDir dir;
        writeFile(dir.file("in.xml"), kData);
        writeFile(dir.file("bad.xsl"), "<notastylesheet/>");
        for (int mode : {1, 0}) {
            SCOPED_TRACE(mode);
            std::string out = dir.file("out.txt");
            writeFile(out, "from an earlier run");
            EXPECT_FALSE(operations::projectFile(dir.file("in.xml").c_str(), dir.file("bad.xsl").c_str(), out.c_str(),
                                                 mode, nullptr, false));
            // Mode 0 opens its output before the stylesheet is read and leaves
            // it empty; mode 1 leaves it as it was.
            EXPECT_EQ(mode != 1 ? "" : "from an earlier run", readFile(out));
        }
    });
}

}  // namespace
}  // namespace orvane::test
