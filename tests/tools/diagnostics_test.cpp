// The failure lines of the command, each with what triggers it: what
// failed, on which file, why in plain English and what to do, then the
// library's code and message. Every line and exit code is pinned here, once.
#include "ToolRunner.h"

#include <filesystem>

namespace orvane::test {
namespace {

const char kNotWellFormed[] = "<r>\n<a>\n</r>\n";
// 32 bytes that are not the fixture's key.
const char kOtherKey[] = "not the key the file was made by";

// The constructor prepares every input the table names, good and bad, and the single test runs the
// command once for each row. The rows share these files, so a row must fail without changing its
// input, or the rows after it would see something else.
class Diagnostics : public ToolTest {
protected:
    Diagnostics() {
        write("fr.xlf", dictionary("fr", {{"P1", "Bonjour"}}));
        write("bad.xlf", "<?xml version=\"1.0\"?>\n<xliff version=\"1.2\">\n<file target-language=\"fr\"><body>\n"
                         "<trans-unit id=\"P1\"><source>Fish & chips</source></trans-unit>\n</body></file></xliff>\n");
        // Well-formed on purpose: the dictionary row must get past the parser and be refused for
        // its root element.
        write("html.xml", "<html><body/></html>\n");
        // These two templates are the whole catalogue of the main installation. Their type,
        // version and format numbers are spelled out again in the catalogue text and in the row
        // for format 3, so a template added or changed here has to be changed there too.
        m_install.addModele("report.xsl", modeleXsl(10, "1", 1, "<p><xsl:value-of select='/Projet/t'/></p>", "html"));
        m_install.addModele("summary.xsl", modeleXsl(10, "1", 2, "<xsl:value-of select='/Projet/t'/>"));
        // project.xml matches both templates. The next three each miss for a different reason:
        // v2.xml has a known type in another version, t99.xml a type no template has, and bare.xml
        // no header to choose by.
        write("project.xml", sourceXml(10, "1", "<t>@P1</t>"));
        write("v2.xml", sourceXml(10, "2", "<t>@P1</t>"));
        write("t99.xml", sourceXml(99, "1", "<t>@P1</t>"));
        write("bare.xml", "<Projet><t>@P1</t></Projet>\n");
        write("bad.xml", kNotWellFormed);
        write("in.xml", "<r a=\"@P1\">@P1</r>\n");
        write("enc.xml", readFile(data("xmlsec1-encrypted.xml")));
        // Decrypted, it is larger than a file may grow in the full-disk row.
        const std::string encrypted = readFile(data("xmlsec1-encrypted.xml"));
        // The last "</" begins the root's closing tag, so the new element becomes the root's last
        // child, outside the encrypted part. Its 5000 characters alone exceed the 4096 bytes the
        // row allows, whatever the decrypted part adds.
        write("big.enc.xml", encrypted.substr(0, encrypted.rfind("</")) + "<a>" + std::string(5000, 'x') + "</a>" +
                                 encrypted.substr(encrypted.rfind("</")));
        write("other.key", kOtherKey);
        // The first 16 of the 32 characters, so the row meets the check on the key's size and not
        // a failed decryption.
        write("short.key", std::string(kOtherKey, 16));
        // The right key in the wrong form: 32 bytes give 64 digits, and the line end makes the 65
        // bytes the message reports.
        write("hex.key", hex(readFile(data("xmlsec1-key.bin"))) + "\n");
        // Well-formed XML, so that libxslt and not the XML parser refuses it. The faulty
        // expression must stay on the second line, which the expected message names.
        write("bad.xsl", "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
                         "<xsl:template match=\"/\"><xsl:value-of select=\"//[\"/></xsl:template></xsl:stylesheet>\n");
        // Each element has 37 characters, so the file has 300 * 37 + 8 = 11108 bytes, well beyond
        // the 4096 its row lets a file grow to. The writing is cut off partway.
        write("big.xml", "<r>" + repeated("<a b=\"@P1\">@P1 text and more text</a>", 300) + "</r>\n");
        // The folder has to exist and be empty, as its row is about a catalogue without templates
        // and not about a missing folder.
        std::filesystem::create_directory(m_empty.modelesDir());
        // The variable stays unexpanded in the file and gets its value from the row's environment.
        // That row points it below project.xml, a regular file, so making the work folder fails
        // with "Not a directory".
        m_userWork.writeIni(iniWith("WORK_DIR=$XDG_CACHE_HOME/orvane/work\n"));
    }
    // Path of a file in the source tree. The rows that need the right key name it there directly,
    // while the encrypted document is copied, because its short name appears in the messages.
    static std::string data(const char *name) { return sourceDir() + "/tests/operations/data/" + name; }
    static std::string hex(const std::string &bytes) {
        static const char kDigits[] = "0123456789abcdef";
        std::string text;
        // The loop variable is unsigned because a plain char may be negative from 0x80 up, and the
        // shift would then give an index before the table. The byte 0xAF gives "af".
        for (unsigned char c : bytes) text += {kDigits[c >> 4], kDigits[c & 15]};
        return text;
    }
    static std::string repeated(const std::string &text, int times) {
        std::string all;
        for (int i = 0; i < times; ++i) all += text;
        return all;
    }
    TempInstall m_empty;
    TempInstall m_userWork;  // its work folder in the user's cache folder
};

TEST_F(Diagnostics, EveryFailureSaysWhatWhyAndWhatToDo) {
    const std::string modeles = m_install.path() + "/Modeles/";
    const std::string work = m_install.workDir();
    // Spells the catalogue as the message for an unknown type lists it, in this order and with
    // these separators.
    const std::string catalogue = "the catalogue holds report.xsl (type 10, version 1, format 1), summary.xsl (type "
                                  "10, version 1, format 2)";
    // Kept as one argument so that a row can place it anywhere, also behind --install. The loop
    // replaces it before the command runs, so the command never sees this spelling.
    const std::string fr = "--lang=fr";  // a marker: the row runs with --lang fr --dict fr.xlf
    struct Case {
        const char *name;
        std::vector<std::string> arguments;
        // Braces fill it by position: the first member is the text for standard input, the third
        // holds environment settings, and the fourth is the size a file may grow to, with -1 in
        // the rows that set no limit.
        RunOptions options;
        int exitCode;
        // Accented letters are written as UTF-8 escapes. Where the next letter is a to f, the
        // literal is closed and reopened, because a hexadecimal escape takes in every hexadecimal
        // digit after it: "\xA9" followed directly by "e" would be read as one longer escape.
        std::vector<std::string> lines;  // the whole standard error, one entry a line
    } cases[] = {
        {"an input that does not exist",
         {fr, "translate", "none.xml", "out.xml"},
         {},
         1,
         {"orvane: cannot translate none.xml into out.xml: none.xml does not exist; check the path"}},
        {"an input that is a folder",
         {fr, "translate", "Work", "out.xml"},
         {},
         1,
         {"orvane: cannot translate Work into out.xml: Work is a folder, not a file; check the path"}},
        {"an input that is not well-formed",
         {fr, "translate", "bad.xml", "out.xml"},
         {},
         1,
         {"orvane: cannot translate bad.xml into out.xml: bad.xml is not well-formed XML (line 3, column 5: Opening "
          "and ending tag mismatch: a line 2 and r); correct it and run again [22824: Le Fichier xml en entr\xC3\xA9"
          "e est mal form\xC3\xA9.]"}},
        {"an output whose folder does not exist",
         {fr, "translate", "in.xml", "none/out.xml"},
         {},
         1,
         {"orvane: cannot translate in.xml into none/out.xml: the folder none does not exist; choose another "
          "output, or make its folder and let it be written [22837: Impossible d\xE2\x80\x99"
          "enregistrer un fichier sur ce poste.]"}},
        {"a disk that fills up while translating",
         {fr, "translate", "big.xml", "out.xml"},
         {"", "", {}, 4096, false},
         1,
         {"orvane: cannot translate big.xml into out.xml: writing out.xml did not complete: the disk may be full, or "
          "a quota or a file size limit was reached; free some space and run again [22837: Impossible d\xE2\x80\x99"
          "enregistrer un fichier sur ce poste.]"}},
        {"a dictionary that does not exist",
         {"--lang", "fr", "--dict", "none.xlf", "translate", "in.xml", "out.xml"},
         {},
         1,
         {"orvane: cannot add the dictionary none.xlf: none.xlf does not exist; check the --dict path"}},
        {"a dictionary with a bare ampersand",
         {"--lang", "fr", "--dict", "bad.xlf", "translate", "in.xml", "out.xml"},
         {},
         1,
         {"orvane: cannot add the dictionary bad.xlf: bad.xlf is not well-formed XML (line 4, column 35: "
          "xmlParseEntityRef: no name); correct the file [22822: Dictionnaire sp\xC3\xA9"
          "cifi\xC3\xA9 inaccessible.]"}},
        {"a dictionary that is no XLIFF file",
         {"--lang", "fr", "--dict", "html.xml", "translate", "in.xml", "out.xml"},
         {},
         1,
         {"orvane: cannot add the dictionary html.xml: html.xml is not an XLIFF file (its root element is html, "
          "not xliff); correct the file [22822: Dictionnaire sp\xC3\xA9"
          "cifi\xC3\xA9 inaccessible.]"}},
        {"an empty Modeles/",
         {"--install", m_empty.path(), fr, "formats", "project.xml"},
         {},
         1,
         {"orvane: cannot open project.xml in fr: " + m_empty.path() +
          "/Modeles/ holds no usable template (the catalogue is empty); add a template of that type and version "
          "to " +
          m_empty.path() + "/Modeles/ [22827: Aucun format cible possible.]"}},
        {"a data file without a header",
         {fr, "formats", "bare.xml"},
         {},
         1,
         {"orvane: cannot open bare.xml in fr: bare.xml has no XML_InfosGenerales header with a typeFichier and a "
          "version, so no template can be chosen for it; give its version and type with --version V --type T "
          "[22827: Aucun format cible possible.]"}},
        {"a type no template has",
         {fr, "formats", "t99.xml"},
         {},
         1,
         {"orvane: cannot open t99.xml in fr: no template is of the type 99 of t99.xml (version 1): " + catalogue +
          "; add a template of that type and version to " + modeles + " [22827: Aucun format cible possible.]"}},
        {"a version no template has",
         {fr, "formats", "v2.xml"},
         {},
         1,
         {"orvane: cannot open v2.xml in fr: the templates of type 10 are for version 1, not for the version 2 of "
          "v2.xml; add a template of that type and version to " +
          modeles + " [22827: Aucun format cible possible.]"}},
        {"a format the data file has not",
         {fr, "project", "project.xml", "--format", "3", "-o", "out.html"},
         {},
         1,
         {"orvane: cannot project project.xml into out.html (format 3, fr): project.xml (type 10, version 1) has "
          "no format 3; its formats are 1 (report.xsl), 2 (summary.xsl); choose one of them [22834: Le format "
          "choisi n\xE2\x80\x99"
          "est pas support\xC3\xA9 pour ce type de donn\xC3\xA9"
          "es dans cette version.]"}},
        {"no work folder",
         {fr, "formats", "project.xml"},
         {"", "", {"ORVANE_WORK_DIR=" + m_install.path() + "/none"}, -1, false},
         1,
         {"orvane: cannot open project.xml in fr: the translated copies cannot be written into the work folder " +
          m_install.path() + "/none/: the folder " + m_install.path() +
          "/none does not exist; create it and let it be written, or give a folder of your own with --work DIR "
          "[22837: Impossible d\xE2\x80\x99"
          "enregistrer un fichier sur ce poste.]"}},
        {"a work folder of the user's own that cannot be made",
         {"--install", m_userWork.path(), fr, "formats", "project.xml"},
         {"", "", {"XDG_CACHE_HOME=" + m_install.path() + "/project.xml/cache"}, -1, false},
         1,
         {"orvane: cannot open project.xml in fr: the translated copies cannot be written into the work folder " +
          m_install.path() + "/project.xml/cache/orvane/work/: the folder " + m_install.path() +
          "/project.xml/cache/orvane/work cannot be used (Not a directory); create it and let it be written, or give a "
          "folder of your own with --work DIR [22837: Impossible d\xE2\x80\x99"
          "enregistrer un fichier sur ce poste.]"}},
        {"a key of the wrong size",
         {"decrypt", "enc.xml", "--key-file", "short.key"},
         {},
         1,
         {"orvane: cannot decrypt enc.xml into standard output: the key has 16 bytes, but enc.xml is encrypted "
          "with aes256-cbc, whose key has 32 bytes; give the key of enc.xml [ORVANE_DecryptProjectXMLEx answered "
          "0]"}},
        {"a key file holding hexadecimal text",
         {"decrypt", "enc.xml", "--key-file", "hex.key"},
         {},
         1,
         {"orvane: cannot decrypt enc.xml into standard output: the key has 65 bytes, but enc.xml is encrypted "
          "with aes256-cbc, whose key has 32 bytes; the key file holds hexadecimal text, not the raw key bytes: "
          "give that text with --key-env NAME, or turn the file into bytes with xxd -r -p "
          "[ORVANE_DecryptProjectXMLEx answered 0]"}},
        {"a wrong key",
         {"decrypt", "enc.xml", "--key-file", "other.key"},
         {},
         1,
         {"orvane: cannot decrypt enc.xml into standard output: the key does not decrypt enc.xml: it is not the "
          "key the file was encrypted with, or the encrypted data is damaged; give the key of enc.xml "
          "[ORVANE_DecryptProjectXMLEx answered 0]"}},
        {"an encrypted file that is not well-formed",
         {"decrypt", "bad.xml", "--key-file", "other.key"},
         {},
         1,
         {"orvane: cannot decrypt bad.xml into standard output: bad.xml is not well-formed XML (line 3, column 5: "
          "Opening and ending tag mismatch: a line 2 and r); correct it and run again [ORVANE_DecryptProjectXMLEx "
          "answered 0]"}},
        {"a decrypted output whose folder does not exist",
         {"decrypt", "enc.xml", "--key-file", data("xmlsec1-key.bin"), "-o", "none/clear.xml"},
         {},
         1,
         {"orvane: cannot decrypt enc.xml into none/clear.xml: the folder none does not exist; choose another "
          "output, or make its folder and let it be written [ORVANE_DecryptProjectXMLEx answered 0]"}},
        {"a disk that fills up while decrypting",
         {"decrypt", "big.enc.xml", "--key-file", data("xmlsec1-key.bin"), "-o", "clear.xml"},
         {"", "", {}, 4096, false},
         1,
         {"orvane: cannot decrypt big.enc.xml into clear.xml: writing clear.xml did not complete: the disk may be "
          "full, or a quota or a file size limit was reached; free some space and run again "
          "[ORVANE_DecryptProjectXMLEx answered 0]"}},
        {"a decrypted output naming the input",
         {"decrypt", "enc.xml", "--key-file", data("xmlsec1-key.bin"), "-o", "enc.xml"},
         {},
         1,
         {"orvane: cannot decrypt enc.xml into enc.xml: the output names enc.xml itself, which the decrypted "
          "document would replace; choose another output"}},
        {"a file to modify that is not well-formed",
         {"modify", "bad.xml", "--text", "r/a=1"},
         {},
         1,
         {"orvane: cannot modify bad.xml: bad.xml is not well-formed XML (line 3, column 5: Opening and ending tag "
          "mismatch: a line 2 and r); correct it and run again; bad.xml is unchanged [ORVANE_FileModificationsEx "
          "answered 0]"}},
        {"a modification into a folder that does not exist",
         {"modify", "in.xml", "-o", "none/out.xml", "--text", "r=1"},
         {},
         1,
         {"orvane: cannot modify in.xml into none/out.xml: the folder none does not exist; choose another output, or "
          "make its folder and let it be written; in.xml is unchanged [ORVANE_FileModificationsEx answered 0]"}},
        {"an XPath expression that does not parse",
         {"xpath", "in.xml", "/r["},
         {},
         1,
         {"orvane: cannot read /r[ from in.xml: it is not a valid XPath expression (Invalid expression at character "
          "4) [ORVANE_XPath_GetStringEx answered 0]"}},
        {"a stylesheet libxslt refuses",
         {fr, "project-file", "in.xml", "bad.xsl", "-o", "out.html"},
         {},
         1,
         {"orvane: cannot project in.xml through bad.xsl into out.html: libxslt refuses bad.xsl or what it does "
          "(Invalid expression; compilation error: file bad.xsl line 2 element value-of; xsl:value-of : could not "
          "compile select expression '//['); correct it and run again [ORVANE_ProjectXML answered 0]"}},
        {"standard input named twice",
         {"--lang", "fr", "translate", "-", "-", "--dict", "-"},
         {dictionary("fr", {{"P1", "Bonjour"}}), "", {}, -1, false},
         1,
         {"orvane: cannot translate standard input into standard output: standard input (-) can be read once only"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments;
        for (const std::string &argument : c.arguments) {
            // One marker becomes four arguments at the same place, so they stay in front of the
            // command's name. The row about standard input spells its options out, as it needs "-"
            // for the dictionary.
            if (argument == fr) arguments.insert(arguments.end(), {"--lang", "fr", "--dict", "fr.xlf"});
            else arguments.push_back(argument);
        }
        CommandResult result = run(arguments, c.options);
        // An EXPECT, so one run reports every row that differs. The error text is attached because
        // the exit code alone would not tell which failure took place.
        EXPECT_EQ(c.exitCode, result.exitCode) << result.err;
        std::string expected;
        for (const std::string &line : c.lines) expected += line + "\n";
        // Compared whole and not searched: a stray warning, a second line or a missing line end
        // fails the row. Changing the wording of a message therefore means changing its row here.
        EXPECT_EQ(expected, result.err);
    }
}

}  // namespace
}  // namespace orvane::test
