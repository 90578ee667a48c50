// Translated text is data. A dictionary's text that goes into an attribute
// of a stylesheet's literal result element (an attribute value template)
// has its braces doubled, by the streaming copy and by the tree alike, so
// that the translated template writes it instead of evaluating it; data
// files, texts and the XSLT attributes themselves keep their braces.
#include "support/ReliabilitySupport.h"

#include <functional>
#include <string>

using namespace orvane::test;

namespace {

// The doubled text contains the raw one: "{{document(...)}}" holds "{document(...)}" from its
// second brace on. A bare search for kInjection would therefore succeed in both outcomes, so the
// cases search for it with what stands around it, title=" or > and <. kDoubled can be searched for
// bare, as the raw text never contains it.
const char kInjection[] = "{document('/etc/passwd')}";
const char kDoubled[] = "{{document('/etc/passwd')}}";

// The target of P7 spells out the same characters as kInjection. The two must change together, or
// the searches below look for a text that no translation yields.
const char kDictionary[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">\n"
    "  <file source-language=\"en\" target-language=\"fr\" datatype=\"plaintext\" original=\"t\"><body>\n"
    "    <trans-unit id=\"P7\"><source>x</source><target>{document('/etc/passwd')}</target></trans-unit>\n"
    "  </body></file>\n"
    "</xliff>\n";

const char kXslt[] = "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"";

// One input and the two searches made on its translation. The same pair is applied to the streamed
// copy and to the tree's buffer, so a case also states that both give the same braces.
struct Case {
    const char *name;
    std::string document;
    std::string expected;  // in the translated copy
    std::string unexpected;
};

// In the first case title="@P7" must become title="{{document(...)}}". The unexpected
// title="{document(...)}" does not match there, since a second brace follows the quote's first
// one. The cases that keep their braces turn the pair round: the raw text in its context is
// expected, and kDoubled must be absent.
const Case kCases[] = {
    {"literal result element of a stylesheet",
     std::string("<xsl:stylesheet version=\"1.0\" ") + kXslt +
         "><xsl:template match=\"/\"><out title=\"@P7\"/></xsl:template></xsl:stylesheet>",
     std::string("title=\"") + kDoubled + "\"", std::string("title=\"") + kInjection + "\""},
    {"a text of a stylesheet is no template",
     std::string("<xsl:stylesheet version=\"1.0\" ") + kXslt +
         "><xsl:template match=\"/\"><out>@P7</out></xsl:template></xsl:stylesheet>",
     std::string(">") + kInjection + "<", kDoubled},
    {"an attribute in the XSLT namespace is no template",
     std::string("<xsl:stylesheet version=\"1.0\" ") + kXslt +
         "><xsl:template match=\"/\"><out xsl:use-attribute-sets=\"@P7\"/></xsl:template></xsl:stylesheet>",
     std::string("xsl:use-attribute-sets=\"") + kInjection + "\"", kDoubled},
    {"a stylesheet with a prefix of its own",
     "<t:transform version=\"1.0\" xmlns:t=\"http://www.w3.org/1999/XSL/Transform\"><t:template match=\"/\">"
     "<out title=\"@P7\"/></t:template></t:transform>",
     std::string("title=\"") + kDoubled + "\"", std::string("title=\"") + kInjection + "\""},
    {"the XSLT namespace as the default one",
     "<stylesheet version=\"1.0\" xmlns=\"http://www.w3.org/1999/XSL/Transform\"><template match=\"/\">"
     "<out xmlns=\"\" title=\"@P7\"/></template></stylesheet>",
     std::string("title=\"") + kDoubled + "\"", std::string("title=\"") + kInjection + "\""},
    {"a simplified stylesheet", std::string("<html xsl:version=\"1.0\" ") + kXslt + "><p title=\"@P7\"/></html>",
     std::string("title=\"") + kDoubled + "\"", std::string("title=\"") + kInjection + "\""},
    {"a data file", "<data title=\"@P7\">@P7</data>", std::string("title=\"") + kInjection + "\"", kDoubled},
    {"a data file that declares the XSLT namespace", std::string("<data ") + kXslt + "><item title=\"@P7\"/></data>",
     std::string("title=\"") + kInjection + "\"", kDoubled},
};

// Runs body in a fresh process on the library, with the French dictionary
// of RobustInstall and kDictionary added.
void withTranslations(const RobustInstall &i_install, const std::function<void(const Api &)> &i_body) {
    // A fatal assertion leaves just the function or lambda it stands in. One that fails in i_body
    // therefore returns here, and finish still runs.
    runInChild(
        [&] {
            LoadedLibrary library(i_install.libraryPath());
            ASSERT_TRUE(library.loaded());
            prepare(library.api(), i_install, Ready::Language);
            // A fatal failure inside prepare returns from prepare alone, so it has to be looked
            // for here before the library is used further.
            if (::testing::Test::HasFatalFailure()) return;
            T_ErrorReport report{};
            // The dictionary is named by folder, name and extension, so the caller must have
            // written avt.xlf into dictionaryRoot() before calling this function.
            ASSERT_EQ(library->AddDico(i_install.dictionaryRoot().c_str(), "avt", "xlf", "fr", &report), 1);
            i_body(library.api());
            finish(library.api());
        },
        i_install.path());
}

// The streaming copy (ORVANE_ParseAndTranslate) and the tree
// (ORVANE_TranslateBufferXML) of every case, in one process.
TEST(TranslatedTemplates, BracesOfATranslationInATemplateAttributeAreDoubled) {
    RobustInstall install;
    writeFile(install.dictionaryRoot() + "/avt.xlf", kDictionary);
    withTranslations(install, [&](const Api &api) {
        T_ErrorReport report{};
        for (const Case &c : kCases) {
            SCOPED_TRACE(c.name);
            const std::string input = install.file("in.xml"), copy = install.file("copy.xml");
            // The cases share the two file names, so in.xml is written anew for every case before
            // it is parsed.
            writeFile(input, c.document);
            ASSERT_EQ(api.ParseAndTranslate(input.c_str(), copy.c_str(), &report), 1);
            const std::string streamed = readFile(copy);
            EXPECT_NE(streamed.find(c.expected), std::string::npos) << escaped(streamed);
            EXPECT_EQ(streamed.find(c.unexpected), std::string::npos) << escaped(streamed);

            // The call hands back a buffer and its size through these two. The text is taken by
            // that size, not by a search for a closing null.
            char *buffer = nullptr;
            int size = 0;
            ASSERT_EQ(api.TranslateBufferXML(c.document.c_str(), &buffer, &size), 1);
            const std::string tree(buffer, static_cast<std::size_t>(size));
            // The buffer goes back to the library as soon as its bytes are in tree; the checks
            // below read the string, not the buffer.
            api.FreeBufferXML(&buffer);
            EXPECT_NE(tree.find(c.expected), std::string::npos) << escaped(tree);
            EXPECT_EQ(tree.find(c.unexpected), std::string::npos) << escaped(tree);
        }
    });
}

// The whole road: a template of Modeles/ whose literal attribute carries a
// code writes the dictionary's text, braces and all, and never the file the
// text names.
TEST(TranslatedTemplates, AProjectedTemplateWritesTheTranslationAsItIs) {
    RobustInstall install;
    writeFile(install.dictionaryRoot() + "/avt.xlf", kDictionary);
    // The same code stands in an attribute and in a text of one div, so a single projection shows
    // both treatments. formatSortie is 2, the number given to ProjectionXML below.
    install.addModele("avt.xsl",
                      std::string("<?xml version=\"1.0\"?>\n<xsl:stylesheet version=\"1.0\" ") + kXslt +
                          "><xsl:output method=\"xml\"/><xsl:template name=\"infos\"><XML_InfosGenerales>"
                          "<application>test</application><formatSortie>2</formatSortie><typeFichier>1</typeFichier>"
                          "<version>1</version></XML_InfosGenerales></xsl:template>"
                          "<xsl:template match=\"/\"><div title=\"@P7\">@P7</div></xsl:template></xsl:stylesheet>\n");
    withTranslations(install, [&](const Api &api) {
        T_ErrorReport report{};
        // Initialisation, opening and projection build on one another, so each is a fatal
        // assertion: a failed step ends the body before the next one.
        ASSERT_EQ(api.InitialisationXML(0, &report), 1);
        short formats[22] = {};
        ASSERT_EQ(api.OuvertureTraductionXML(install.doc().c_str(), formats, &report), 1);
        const std::string out = install.file("avt.out");
        ASSERT_EQ(api.ProjectionXML(out.c_str(), 2, 0, &report), 1) << report.m_iCode;
        const std::string projected = readFile(out);
        // Single braces are right here, unlike in the translated copy: evaluating an attribute
        // value template writes "{{" as "{" and "}}" as "}". Text is not evaluated, so the next
        // check finds the raw braces there too.
        EXPECT_NE(projected.find(std::string("title=\"") + kInjection + "\""), std::string::npos) << escaped(projected);
        EXPECT_NE(projected.find(std::string(">") + kInjection + "<"), std::string::npos) << escaped(projected);
        // On a usual Unix system /etc/passwd has a line that begins with "root:". Finding that in
        // the output would mean that the file's content had reached it.
        EXPECT_EQ(projected.find("root:"), std::string::npos) << escaped(projected);
    });
}

}  // namespace
