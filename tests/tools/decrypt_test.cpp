// orvane decrypt: what it writes, for documents of every shape, is what the
// library's decrypt-and-project export writes through an identity
// stylesheet, byte for byte; and with --trace the library's own trace shows.
#include "ToolRunner.h"

#include <cstdio>

namespace orvane::test {
namespace {

// The identity projection a host gets from ORVANE_DecryptProjectXMLEx, mode 0.
const char kIdentity[] = "<?xml version=\"1.0\"?>\n"
                         "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
                         "  <xsl:output method=\"xml\"/>\n"
                         "  <xsl:template match=\"@*|node()\">\n"
                         "    <xsl:copy><xsl:apply-templates select=\"@*|node()\"/></xsl:copy>\n"
                         "  </xsl:template>\n"
                         "</xsl:stylesheet>\n";

// Exactly 32 characters, the key size of the aes256-gcm the command encrypts with here. The
// refusal test counts on that length: its longer key is these 32 bytes plus 16 more, which gives
// the 48 in the expected message.
const char kKey[] = "0123456789abcdef0123456789abcdeX";

// ASCII text as UTF-16 little-endian bytes, with the byte order mark.
std::string utf16(const std::string &i_text) {
    std::string bytes = "\xFF\xFE";
    // The braces append two characters, the second a zero; the literal "\0" would append nothing,
    // because a C string ends there. "<R" becomes FF FE 3C 00 52 00. A zero high byte suits ASCII
    // only: a character that UTF-8 spells in several bytes would come out as several wrong ones.
    for (char c : i_text) bytes += {c, '\0'};
    return bytes;
}

// Each test gets a fresh fixture with the key and the stylesheet already written. The usual path
// is encrypt(), which leaves its result in enc.xml, then the command and libraryDecryption() each
// decrypting that same file, so that their bytes can be compared.
class Decrypt : public ToolTest {
protected:
    Decrypt() {
        write("key.bin", kKey);
        write("identity.xsl", kIdentity);
    }
    // The library's own decryption of the file, in a child of its own.
    std::string libraryDecryption(const std::string &i_name) {
        const std::string input = file(i_name), output = file("library.out");
        // The table test calls this once a row with the same output name. Without the removal, a
        // child that failed to write would leave the previous row's document to be read as this
        // row's result.
        std::remove(output.c_str());
        const std::string xsl = file("identity.xsl"), install = m_install.libraryPath();
        runInChild([&] {
            // libxml2's warnings (a version 1.1) go to the host's standard error.
            StderrCapture quiet;
            // Declared after the capture and so destroyed before it: what the library prints while
            // it is unloaded is still caught. A failing ASSERT below leaves the lambda only, and
            // the method goes on to read the output.
            LoadedLibrary library(install);
            ASSERT_TRUE(library.loaded());
            ASSERT_EQ(1, library->Init());
            // The array's size counts the closing zero, so 33 - 1 = 32 bytes are passed as the
            // key, the same bytes as in key.bin. The last argument is the mode, 0.
            EXPECT_EQ(1, library->DecryptProjectXMLEx(input.c_str(), xsl.c_str(),
                                                      reinterpret_cast<const unsigned char *>(kKey),
                                                      static_cast<int>(sizeof kKey - 1), output.c_str(), 0));
        });
        return readFile(output);
    }
    // Encrypts the selections one after the other (a later one may hold an
    // earlier EncryptedData).
    void encrypt(const std::string &i_plain, const std::vector<std::string> &i_selections, bool i_bContent) {
        // Each round reads the previous round's output and writes a new name. For {"//B", "//A"}
        // the chain is plain.xml, enc0.xml with B encrypted, then enc1.xml with A encrypted around
        // it. The inner selection must come first: once A is encrypted, //B no longer finds the
        // element.
        write("plain.xml", i_plain);
        std::string from = "plain.xml";
        for (std::size_t i = 0; i < i_selections.size(); ++i) {
            const std::string to = "enc" + std::to_string(i) + ".xml";
            std::vector<std::string> arguments = {"encrypt", from, "--key-file", "key.bin", "--select", i_selections[i],
                                                  "-o",      to};
            if (i_bContent) arguments.push_back("--content");
            CommandResult encrypted = run(arguments);
            // A failure returns from this method only, before enc.xml is written, so an enc.xml
            // from an earlier call would still be there. This is why the table test asks
            // HasFatalFailure() after the call.
            ASSERT_EQ(0, encrypted.exitCode) << encrypted.err;
            from = to;
        }
        write("enc.xml", readFile(file(from)));
    }
};

TEST_F(Decrypt, WritesWhatTheLibraryWritesForEveryShapeOfDocument) {
    const struct {
        const char *name;
        // A std::string, because the UTF-16 row holds zero bytes: a plain C string would end after
        // its first character. The text goes to disk byte for byte, so the ISO-8859-1 row spells
        // its accented letter as the single byte E9, where the UTF-8 rows use C3 A9.
        std::string plain;
        std::vector<std::string> selections;  // none: the file is decrypted in the clear
        bool content;
    } cases[] = {
        {"comments and processing instructions around the root",
         "<?xml version=\"1.0\"?>\n<!-- before --><?app data?>\n<Project><A>x</A><!-- in --><?in x?></Project>\n"
         "<!-- after -->\n<?end?>\n",
         {"/Project/A"},
         false},
        {"CDATA sections inside and outside the encrypted part",
         "<P><A><![CDATA[a < b & c]]>text<![CDATA[]]>more</A><B><![CDATA[<kept/>]]></B></P>",
         {"//A"},
         false},
        {"a document type with an entity",
         "<!DOCTYPE P [<!ENTITY e \"entity text\"><!ATTLIST B d CDATA \"default\">]>\n<P><A>&e;</A><B>x</B></P>",
         {"//A"},
         false},
        {"default and prefixed namespaces, redeclared and undeclared",
         "<p:Root xmlns:p=\"urn:p\" xmlns=\"urn:d\" xmlns:u=\"urn:unused\"><Child a=\"1\" p:b=\"2\">"
         "<p:Sub xmlns:p=\"urn:p\">t</p:Sub><Plain xmlns=\"\">u<In/></Plain><q:X xmlns:q=\"urn:q\" q:y=\"3\"/>"
         "<Again xmlns=\"urn:d\"/></Child><Rest/></p:Root>",
         {"//*[local-name()='Child']"},
         false},
        {"a prefixed root with children in no namespace",
         "<p:Root xmlns:p=\"urn:p\"><Child>x</Child><Other><Deep/></Other></p:Root>",
         {"//*[local-name()='Child']"},
         false},
        {"the xml prefix, declared and used",
         "<R xmlns:xml=\"http://www.w3.org/XML/1998/namespace\" xml:lang=\"fr\"><A xml:space=\"preserve\">  a  </A>"
         "</R>",
         {"//A"},
         false},
        {"escapes in texts and attributes, and characters beyond ASCII",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<R c=\"\xC3\xA9\"><A "
         "t=\"tab&#9;nl&#10;cr&#13;q&quot;lt&lt;gt&gt;amp&amp;ap'\">a&lt;b&gt;c&amp;d&#13;e]]&gt;f \"q\" 'a' "
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80</A><B>\xC3\xA9</B></R>",
         {"//A"},
         false},
        {"characters beyond ASCII in attributes, without an encoding declared",
         "<R a=\"\xC3\xA9t\xC3\xA9\"><A b=\"\xE2\x82\xAC\">\xC3\xA9</A></R>",
         {"//A"},
         false},
        {"a document in ISO-8859-1",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<R a=\"\xE9\"><A b=\"\xE9\">caf\xE9</A></R>\n",
         {"//A"},
         false},
        {"a document in UTF-16",
         utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<R xmlns:p=\"urn:p\"><A "
               "p:a=\"1\"><![CDATA[c]]>x</A><B/></R>"),
         {"//A"},
         false},
        {"a standalone document of version 1.1",
         "<?xml version=\"1.1\" standalone=\"yes\"?>\n<R><A>x</A></R>\n",
         {"//A"},
         false},
        {"the content of elements with mixed content",
         "<R><A>one<b>two</b>three</A><A/><A>  </A></R>",
         {"//A[b]"},
         true},
        {"the root element itself", "<R><A>x</A>\n  <B/>\n</R>\n", {"/*"}, false},
        {"an encrypted element inside another", "<R><A><B>inner</B><C>outer</C></A></R>", {"//B", "//A"}, false},
        {"white space and empty elements", "<R>\n  <A/>\n  <B></B>\n  <C> </C>\n</R>\n", {"//C"}, false},
        {"a document without encrypted parts", "<!-- c --><R><A x=\"1\">plain</A></R>", {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // With no selection the document is written as it stands, and both sides must cope with a
        // file that has nothing to decrypt.
        if (c.selections.empty()) write("enc.xml", c.plain);
        else encrypt(c.plain, c.selections, c.content);
        if (HasFatalFailure()) return;
        const std::string expected = libraryDecryption("enc.xml");
        // Two empty results would compare equal, so a library that wrote nothing must stop the
        // test here rather than let the row pass.
        ASSERT_NE("", expected);
        CommandResult toFile = run({"decrypt", "enc.xml", "--key-file", "key.bin", "-o", "clear.xml"});
        EXPECT_EQ(0, toFile.exitCode) << toFile.err;
        // Holds for the version 1.1 row too: the warning the library lets through to its host's
        // standard error must not show in the command's.
        EXPECT_EQ("", toFile.err);
        EXPECT_BYTES_EQ(expected, readFile(file("clear.xml")));
        CommandResult toOutput = run({"decrypt", "enc.xml", "--key-file", "key.bin"});
        EXPECT_EQ(0, toOutput.exitCode) << toOutput.err;
        // Without -o the document goes to standard output, which may therefore carry nothing else,
        // not even an extra line end.
        EXPECT_BYTES_EQ(expected, toOutput.out);
    }
}

TEST_F(Decrypt, RefusesWhatTheLibraryRefuses) {
    encrypt("<R><A>x</A><B>y</B></R>", {"//A"}, false);
    const std::string encrypted = readFile(file("enc.xml"));
    // The 14 is the length of "</CipherValue>", so end lies just behind the closing tag and the
    // whole element is swapped for the reference. The search relies on the tag having no prefix
    // and on a single encrypted part; with more, just the first would be replaced.
    const std::size_t value = encrypted.find("<CipherValue>"), end = encrypted.find("</CipherValue>") + 14;
    // plain.xml exists, since encrypt() wrote it, so the refusal cannot come from a missing file.
    write("reference.xml", encrypted.substr(0, value) + "<CipherReference URI=\"plain.xml\"/>" + encrypted.substr(end));
    // One character above libxml2's limit of 10000000 for a text node. "<R><A>" takes 6 columns
    // and the text 10000001, so the parser stops at column 10000008, the number in the expected
    // message.
    write("long.xml", "<R><A>" + std::string(10000001, 'x') + "</A></R>");
    // Differs from the fixture's key in the last character alone. The size is right, so the
    // refusal has to come from the decryption itself and not from the length check.
    write("other.key", "0123456789abcdef0123456789abcdeY");
    // The right key and more: never cut to the size of the part's algorithm.
    write("longer.key", readFile(file("key.bin")) + "0123456789abcdef");
    const struct {
        const char *name;
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {"a key longer than the part's algorithm takes",
         {"decrypt", "enc.xml", "--key-file", "longer.key", "-o", "clear.xml"},
         "orvane: cannot decrypt enc.xml into clear.xml: the key has 48 bytes, but enc.xml is encrypted with "
         "aes256-gcm, whose key has 32 bytes; give the key of enc.xml [ORVANE_DecryptProjectXMLEx answered 0]\n"},
        {"a cipher text held by reference",
         {"decrypt", "reference.xml", "--key-file", "key.bin", "-o", "clear.xml"},
         "orvane: cannot decrypt reference.xml into clear.xml: reference.xml takes the cipher text of a part from "
         "plain.xml, outside the document, which is never read; keep the cipher text in the document (a "
         "CipherValue, or a CipherReference to \"#id\") [ORVANE_DecryptProjectXMLEx answered 0]\n"},
        {"a text above libxml2's limit outside a cipher text",
         {"decrypt", "long.xml", "--key-file", "key.bin", "-o", "clear.xml"},
         "orvane: cannot decrypt long.xml into clear.xml: long.xml is not well-formed XML (line 1, column 10000008: "
         "xmlSAX2Characters: huge text node); correct it and run again [ORVANE_DecryptProjectXMLEx answered 0]\n"},
        {"another key of the same size",
         {"decrypt", "enc.xml", "--key-file", "other.key", "-o", "clear.xml"},
         "orvane: cannot decrypt enc.xml into clear.xml: the key does not decrypt enc.xml: it is not the key the file "
         "was encrypted with, or the encrypted data is damaged; give the key of enc.xml [ORVANE_DecryptProjectXMLEx "
         "answered 0]\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CommandResult result = run(c.arguments);
        EXPECT_EQ(1, result.exitCode);
        EXPECT_EQ(c.error, result.err);
        // A refused decryption must leave no output, not even an empty or partial file. The rows
        // share the name clear.xml and none of them succeeds, so a file left by one row can make
        // later rows fail as well.
        EXPECT_FALSE(exists(file("clear.xml")));
    }
}

TEST_F(Decrypt, TheTraceShowsTheLibrarysDecryption) {
    encrypt("<R><A>x</A></R>", {"//A"}, false);
    CommandResult traced = run({"--trace", "decrypt", "enc.xml", "--key-file", "key.bin", "-o", "clear.xml"});
    EXPECT_EQ(0, traced.exitCode) << traced.err;
    // Looks for the heading of the library call alone, so the rest of the trace may change freely.
    // The comparison after it shows that tracing leaves the decrypted bytes as they were.
    EXPECT_NE(std::string::npos, traced.err.find("--- ORVANE_DecryptProjectXMLEx ---\n")) << traced.err;
    EXPECT_BYTES_EQ(libraryDecryption("enc.xml"), readFile(file("clear.xml")));
}

}  // namespace
}  // namespace orvane::test
