// The command on untrusted documents and stylesheets: every command that
// reaches an export keeps the library's rules (an external entity only from
// the document's folder, no file written by a stylesheet, no read beyond the
// expansion bound, no element beyond 10,000 attributes), fails with exit
// code 1 and one line that says what was refused, and ends at once; its own
// reads of the document follow the same rules.
#include "ToolRunner.h"

#include <chrono>
#include <sys/stat.h>

namespace orvane::test {
namespace {

const char kSecret[] = "SECRET-OUTSIDE";
const char kInside[] = "INSIDE-TEXT";

std::string naming(const std::string &i_system) {
    return "<!DOCTYPE r [<!ENTITY e SYSTEM \"" + i_system + "\">]>\n<r a=\"x\">&e;</r>\n";
}

std::string manyAttributes() {
    std::string document = "<r";
    for (int i = 0; i < 200000; ++i) document += " a" + std::to_string(i) + "=\"1\"";
    return document + ">@P1</r>\n";
}

std::string nestedEntities() {
    std::string document = "<!DOCTYPE r [<!ENTITY a \"" + std::string(1000, 'x') + "\"><!ENTITY b \"";
    for (int i = 0; i < 20; ++i) document += "&a;";
    document += "\">]>\n<r>";
    for (int i = 0; i < 20000; ++i) document += "&b;";
    return document + "</r>\n";
}

class UntrustedCommands : public ToolTest {
protected:
    UntrustedCommands() {
        write("secret.txt", kSecret);
        write("data/inside.txt", kInside);
        write("data/in.xml", naming("inside.txt"));
        write("data/out.xml", naming("../secret.txt"));
        write("data/many.xml", manyAttributes());
        write("data/nested.xml", nestedEntities());
        mkfifo(file("data/fifo").c_str(), 0600);
        write("data/fifo.xml", naming("fifo"));
        write("id.xsl",
              "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
              "<xsl:template match=\"/\"><o><xsl:value-of select=\"/r\"/></o></xsl:template></xsl:stylesheet>");
        write("writing.xsl", "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" "
                             "xmlns:exsl=\"http://exslt.org/common\" extension-element-prefixes=\"exsl\">"
                             "<xsl:template match=\"/\"><o/><exsl:document href=\"" +
                                 file("written.txt") + "\">x</exsl:document></xsl:template></xsl:stylesheet>");
        write("key.bin", "0123456789abcdef");
    }
};

TEST_F(UntrustedCommands, KeepTheLibrarysRulesAndSayWhatWasRefused) {
    const std::string outside =
        "the library does not read '" + file("secret.txt") + "', which lies outside the folders this document may read";
    struct Case {
        const char *name;
        std::vector<std::string> arguments;
        std::string input;
        int exitCode;
        std::string saying;  // in standard error
    } cases[] = {
        {"translate, an entity beside the document", {"translate", "data/in.xml", "copy.xml"}, "", 0, ""},
        {"translate, an entity out of the folder", {"translate", "data/out.xml", "copy.xml"}, "", 1, outside},
        {"translate-buffer: a text has no folder",
         {"translate-buffer"},
         naming("data/inside.txt"),
         1,
         "the library does not read '" + file("data/inside.txt") +
             "', which lies outside the folders this document may read"},
        {"xpath", {"xpath", "data/out.xml", "string(/r)"}, "", 1, outside},
        {"modify", {"modify", "data/out.xml", "-o", "modified.xml", "--text", "r=v"}, "", 1, outside},
        {"modify with a FIFO in the folder",
         {"modify", "data/fifo.xml", "-o", "modified.xml", "--text", "r=v"},
         "",
         1,
         "the library does not read '" + file("data/fifo") + "', which is not a regular file"},
        {"project-file", {"project-file", "data/out.xml", "id.xsl", "-o", "projected.xml"}, "", 1, outside},
        {"decrypt", {"decrypt", "data/out.xml", "--key-file", "key.bin", "-o", "clear.xml"}, "", 1, outside},
        {"formats", {"formats", "data/out.xml"}, "", 1, outside},
        {"project-file with a stylesheet that writes",
         {"project-file", "data/in.xml", "writing.xsl", "-o", "p.xml"},
         "",
         1,
         "File write for " + file("written.txt") + " refused"},
        {"xpath beyond the expansion bound",
         {"xpath", "data/nested.xml", "string(/)"},
         "",
         1,
         "the entity references of the file expand beyond 16 MiB and ten times its size"},
        {"translate, too many attributes",
         {"translate", "data/many.xml", "copy.xml"},
         "",
         1,
         "the library refuses data/many.xml: an element with more than 10000 attributes"},
        {"modify, too many attributes",
         {"modify", "data/many.xml", "-o", "modified.xml", "--text", "r=v"},
         "",
         1,
         "the library refuses data/many.xml: an element with more than 10000 attributes"},
        {"extract, too many attributes",
         {"extract", "data/many.xml", "-o", "codes.xlf"},
         "",
         1,
         "an element with more than 10000 attributes, more than the library reads"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions options;
        options.input = c.input;
        const auto start = std::chrono::steady_clock::now();
        CommandResult result = run(c.arguments, options);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        if (!c.saying.empty()) {
            EXPECT_NE(result.err.find(c.saying), std::string::npos) << result.err;
        }
        EXPECT_EQ(result.out.find(kSecret), std::string::npos);
        EXPECT_EQ(result.err.find(kSecret), std::string::npos);
        for (const char *output : {"copy.xml", "modified.xml", "projected.xml", "clear.xml", "p.xml"}) {
            if (exists(file(output))) {
                EXPECT_EQ(readFile(file(output)).find(kSecret), std::string::npos) << output;
            }
        }
        EXPECT_FALSE(exists(file("written.txt")));
        // Far below what libxml2 alone takes for such a document (minutes); a bound against a hang only.
        EXPECT_LT(seconds, 60.0);
    }
    // The one the rules allow is read.
    CommandResult read = run({"xpath", "data/in.xml", "string(/r)"});
    EXPECT_EQ(read.exitCode, 0) << read.err;
    EXPECT_EQ(read.out, std::string(kInside) + "\n");
}

}  // namespace
}  // namespace orvane::test
