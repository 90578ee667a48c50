// The rewrites keep the document. Each document of a varied corpus goes
// through both streaming rewrites (a translated copy without translation
// codes, and a modification that matches nothing); the copy must read back
// as the input reads, by libxml2's canonical form with the DTD's defaults
// applied and its entities substituted, declare the same in its DTD, be
// valid exactly when the input is, and come out of a second pass byte for
// byte the same.
#include "stream/FileModifications.h"
#include "stream/FileTranslation.h"
#include "stream/StreamFixtures.h"
#include "xml/Owners.h"

#include <libxml/c14n.h>
#include <libxml/entities.h>
#include <libxml/hash.h>
#include <libxml/parser.h>
#include <libxml/valid.h>
#include <orvane/Orvane_lib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace orvane::test;

namespace {

// A text with the name under which a failure reports it. combinedDocuments() also uses it for half
// a document, a prolog or a body.
struct Document {
    std::string name;
    std::string text;
};

// Files that some documents name, written beside every input and copy.
const struct {
    const char *name;
    const char *text;
} kBeside[] = {
    {"outer.dtd", "<!ELEMENT doc (item*)><!ELEMENT item (#PCDATA)><!ATTLIST item kind CDATA 'plain'>"
                  "<!-- a comment of the external subset --><?dtd-pi x?>"},
    {"r.dtd", "<!ATTLIST r fromOuter CDATA 'o'><!-- outer -->"},
    {"decls.ent", "<!ENTITY fromFile 'text from a file'><!ATTLIST r fileDefault CDATA 'yes'>"},
};

// Documents written out in full, each for a part of the format.
std::vector<Document> writtenDocuments() {
    // Each text has to be well formed, or checkRoundTrip stops at its first assertion. It need not
    // be valid: an invalid document belongs here too, as the copy must then be invalid as well.
    return {
        {"comments and processing instructions everywhere",
         "<?xml version=\"1.0\"?>\n<?xml-stylesheet href=\"s.xsl\"?>\n<!-- before -->\n<r>\n  <!-- inside -->\n"
         "  <a>1<?pi data?>2</a>\n  <?p?>\n</r>\n<!-- after -->\n<?end?>\n"},
        {"a comment inside a number", "<p>10<!-- EUR -->0</p>"},
        {"text around processing instructions", "<r>a<?pi x?>b<?pi y?><b/>c<?z?></r>"},
        {"mixed content", "<p>Some <b>bold</b> and <i>italic <b>nested</b></i> text.<br/>Tail</p>"},
        {"escapes in text and attributes",
         "<r a=\"&lt;&amp;&gt;&quot;'&#9;&#10;&#13;\" b='\"'>&lt;&amp;&gt;\"'&#13;&#9;\r\nline</r>"},
        {"CDATA sections", "<r><![CDATA[<not> & markup]]>text<![CDATA[]]><e><![CDATA[x]]></e></r>"},
        {"namespaces", "<a:r xmlns:a=\"urn:a\" xmlns=\"urn:d\" a:x=\"1\"><b xmlns=\"\"><a:c/></b><d/></a:r>"},
        {"white space only", "<r>\n\t <a> </a>\n<b>\t</b>   </r>"},
        {"UTF-8 text and names",
         "<r\xC3\xA9 \xC3\xA0=\"\xE2\x82\xAC\">\xF0\x9F\x98\x80 \xE6\x97\xA5\xE6\x9C\xAC</r\xC3\xA9>"},
        {"another encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"\xE9\">caf\xE9</r>"},
        {"standalone and version 1.0", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><r/>"},
        {"character references", "<r a=\"&#x41;&#66;\">&#x20AC;&#169;&#x1F600;</r>"},
        {"empty elements and attributes", "<r><a></a><b x=\"\"/><c><d/></c><c></c></r>"},
        {"entities with markup",
         "<!DOCTYPE r [<!ENTITY m \"<b>bold</b> &amp; <i x='1'>it</i>\"><!ENTITY n \"&m;&m;\">]>"
         "<r>&n;<a t=\"&amp;\"/></r>"},
        {"attribute defaults and a fixed namespace",
         "<!DOCTYPE cfg [<!ATTLIST cfg v CDATA \"1\" xmlns:p CDATA #FIXED \"urn:p\"><!ATTLIST p:item n CDATA 'n'>]>"
         "<cfg><p:item/><p:item n=\"2\"/></cfg>"},
        {"a default namespace given by the DTD", "<!DOCTYPE r [<!ATTLIST r xmlns CDATA #FIXED \"urn:r\">]><r><a/></r>"},
        {"attribute types that normalise",
         "<!DOCTYPE r [<!ATTLIST r t NMTOKENS #IMPLIED i ID #IMPLIED f (a|b) 'a' c CDATA #IMPLIED>]>"
         "<r t=\"  one   two  \" i=\" id1 \" c=\"  spaced  \"/>"},
        {"a valid document with its DTD inline",
         "<!DOCTYPE doc [<!ELEMENT doc (title, item+)><!ELEMENT title (#PCDATA)><!ELEMENT item (#PCDATA|b)*>"
         "<!ELEMENT b EMPTY><!ATTLIST item id ID #REQUIRED ref IDREF #IMPLIED>]>"
         "<doc><title>T</title><item id=\"a\">x<b/></item><item id=\"b\" ref=\"a\"/></doc>"},
        {"an invalid document with its DTD inline",
         "<!DOCTYPE doc [<!ELEMENT doc (title)><!ELEMENT title (#PCDATA)>]><doc><other/></doc>"},
        {"notations and unparsed entities",
         "<!DOCTYPE r [<!NOTATION gif SYSTEM \"image/gif\"><!NOTATION png PUBLIC \"-//PNG\">"
         "<!ENTITY logo SYSTEM \"logo.gif\" NDATA gif><!ATTLIST r img ENTITY #IMPLIED>]><r img=\"logo\"/>"},
        {"entity values that need references",
         "<!DOCTYPE r [<!ENTITY e \"a&#38;#38;b&#37;c&#34;'&#38;#60;\"><!ENTITY lt \"&#38;#60;\">"
         "<!ATTLIST r a CDATA \"&e;&lt;\">]><r>&e;&lt;</r>"},
        {"comments and processing instructions in the subset",
         "<!DOCTYPE r [<!-- about r --><?dtd-pi one?><!ELEMENT r ANY><!-- end -->]><r/>"},
        {"parameter entities in the subset",
         "<!DOCTYPE r [<!ENTITY % d '<!ENTITY e \"from a parameter entity\"><!ATTLIST r pd CDATA \"p\">'> %d;"
         "<!ENTITY e 'ignored'>]><r>&e;</r>"},
        {"an external parameter entity beside the document",
         "<!DOCTYPE r [<!ENTITY % ext SYSTEM \"decls.ent\"> %ext;]><r>&fromFile;</r>"},
        {"an external DTD beside the document", "<!DOCTYPE doc SYSTEM \"outer.dtd\"><doc><item>a</item></doc>"},
        {"an external DTD and an internal subset",
         "<!DOCTYPE doc SYSTEM \"outer.dtd\" [<!ATTLIST item extra CDATA 'e'>]><doc><item kind=\"k\"/></doc>"},
        {"identifiers with quotes", "<!DOCTYPE r PUBLIC \"-//O'R//DTD//EN\" 'q\"uote.dtd'><r/>"},
        {"deep nesting",
         [] {
             std::string text;
             // The names go round e0, e1, e2. The second loop counts down from 99, so that the end
             // tags mirror the start tags: the innermost element is e0, as 99 % 3 is 0, and is
             // closed first.
             for (int i = 0; i < 100; ++i) text += "<e" + std::to_string(i % 3) + ">";
             text += "deep";
             for (int i = 99; i >= 0; --i) text += "</e" + std::to_string(i % 3) + ">";
             return text;
         }()},
        {"a long text and many attributes",
         [] {
             std::string text = "<r";
             for (int i = 0; i < 50; ++i) text += " a" + std::to_string(i) + "=\"v" + std::to_string(i) + "\"";
             text += ">";
             // 2,000 lines such as "word&amp;7" make one text of 26,890 bytes with a reference in
             // each line, so the writer has to escape again and again within a single text.
             for (int i = 0; i < 2000; ++i) text += "word&amp;" + std::to_string(i) + "\n";
             return text + "</r>";
         }()},
    };
}

// Prologs and bodies combined, so that each kind of body meets each kind of prolog.
std::vector<Document> combinedDocuments() {
    // Four prologs and the six bodies below give 24 documents. Each prolog with a doctype names
    // `r`, the root of every body.
    const Document prologs[] = {
        {"no prolog", ""},
        {"a declaration and a comment", "<?xml version=\"1.0\"?>\n<!-- c -->\n"},
        {"a subset with entities and defaults",
         "<!DOCTYPE r [<!ENTITY ent \"E &amp; <i>e</i>\"><!ATTLIST r d CDATA 'def'><!ATTLIST x t NMTOKENS #IMPLIED>]>"},
        {"a processing instruction and a doctype without subset", "<?app x?><!DOCTYPE r SYSTEM \"r.dtd\">"},
    };
    // The same body can read differently under another prolog. t=" a  b " keeps its spaces where
    // nothing declares it, and reads as "a b" under the subset that declares it NMTOKENS; the copy
    // has to agree with its input in both cases.
    const Document bodies[] = {
        {"plain", "<r>text</r>"},
        {"comment and PI in mixed content", "<r>a<!--c-->b<?p q?>c</r>"},
        {"indented", "<r>\n  <x t=\" a  b \"/>\n  <!-- note -->\n  <x>\n    v\n  </x>\n</r>"},
        {"entity references", "<r>&lt;&amp;&#65;</r>"},
        {"after the root", "<r/>\n<!-- tail -->\n<?tail?>"},
        {"attributes with white space", "<r a=\"&#9;x&#10;y\" b=\" \"><x t=\"1&#32;&#32;2\"/></r>"},
    };
    std::vector<Document> documents;
    for (const Document &prolog : prologs)
        for (const Document &body : bodies) {
            // A copy, since the body is used again with the next prolog. Under the prolog with the
            // entity "plain" becomes <r>text&ent;</r>, while a body whose root is <r/> has no end
            // tag to insert before and stays as it is. Under another prolog the reference would be
            // undeclared.
            std::string text = body.text;
            // The entity is declared in one prolog only.
            if (prolog.text.find("ENTITY ent") != std::string::npos && text.find("</r>") != std::string::npos)
                text.insert(text.find("</r>"), "&ent;");
            documents.push_back({prolog.name + ", " + body.name, prolog.text + text});
        }
    return documents;
}

// ---- reading a file as a reader of the copy would -----------------------------------

constexpr int kReadOptions =
    XML_PARSE_NOENT | XML_PARSE_DTDATTR | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// The result is empty when the file cannot be read or is not well formed, so callers assert on it
// before they use it.
orvane::XmlDoc read(const std::string &path) {
    return orvane::XmlDoc(xmlReadFile(path.c_str(), nullptr, kReadOptions));
}

std::string canonical(xmlDocPtr doc) {
    xmlChar *bytes = nullptr;
    // The null node set stands for the whole document, and the 1 keeps the comments. The canonical
    // form writes <b/> and <b></b> alike and sorts attributes, so such differences of spelling do
    // not count. It has no doctype either, which is why declarations() is compared on its own.
    int size = xmlC14NDocDumpMemory(doc, nullptr, XML_C14N_1_0, nullptr, 1, &bytes);
    // Takes over the buffer libxml2 allocated before the result is looked at, so that it is freed
    // whichever text is returned.
    orvane::XmlString owner(bytes);
    return size < 0 || bytes == nullptr ? std::string("(no canonical form)")
                                        : std::string(reinterpret_cast<const char *>(bytes), size);
}

// What the internal subset declares, as libxml2 writes each declaration,
// one a line, sorted: the order of declarations changes nothing.
std::string declarations(xmlDocPtr doc) {
    std::vector<std::string> lines;
    xmlDtdPtr subset = doc->intSubset;
    if (subset == nullptr) return "(no doctype)";
    // Gives `write` an empty buffer and keeps what it put there as one entry. An entry may itself
    // hold line breaks, so sorting moves whole declarations, not parts of them.
    auto dump = [&](const std::function<void(xmlBufferPtr)> &write) {
        orvane::XmlBuffer buffer(xmlBufferCreate());
        write(buffer.get());
        lines.emplace_back(reinterpret_cast<const char *>(xmlBufferContent(buffer.get())),
                           static_cast<std::size_t>(xmlBufferLength(buffer.get())));
    };
    for (xmlNodePtr node = subset->children; node != nullptr; node = node->next) {
        switch (node->type) {
        case XML_ENTITY_DECL: {
            // libxml2 writes an entity value as the document spelt it: its
            // replacement text is what counts.
            auto *entity = reinterpret_cast<xmlEntityPtr>(node);
            // Keeps an absent value apart from an empty one: null gives "-" and an empty string
            // gives "[]". A value that is itself a dash gives "[-]".
            auto text = [](const xmlChar *value) {
                return value != nullptr ? "[" + std::string(reinterpret_cast<const char *>(value)) + "]" : "-";
            };
            // The type is part of the entry because a general and a parameter entity may share a
            // name and are still two declarations.
            lines.push_back("ENTITY " + std::to_string(entity->etype) + " " + text(entity->name) + " " +
                            text(entity->content) + " " + text(entity->ExternalID) + " " + text(entity->SystemID));
            break;
        }
        case XML_ATTRIBUTE_DECL:
            dump([&](xmlBufferPtr b) { xmlDumpAttributeDecl(b, reinterpret_cast<xmlAttributePtr>(node)); });
            break;
        case XML_ELEMENT_DECL:
            dump([&](xmlBufferPtr b) { xmlDumpElementDecl(b, reinterpret_cast<xmlElementPtr>(node)); });
            break;
        case XML_COMMENT_NODE:
        case XML_PI_NODE:
            // Comments and processing instructions of the subset count as well. After the sorting
            // their position among the declarations is no longer compared, just that they are
            // there and what they say.
            dump([&](xmlBufferPtr b) { xmlNodeDump(b, doc, node, 0, 0); });
            break;
        default:
            break;
        }
    }
    // libxml2 keeps notations in a hash table of the DTD and not among its children, so the loop
    // above does not meet them.
    if (subset->notations != nullptr)
        xmlHashScan(
            static_cast<xmlHashTablePtr>(subset->notations),
            [](void *notation, void *io, const xmlChar *) {
                // The callback is passed as a plain C function pointer and so can capture nothing:
                // `lines` comes in through the `io` pointer.
                orvane::XmlBuffer buffer(xmlBufferCreate());
                xmlDumpNotationDecl(buffer.get(), static_cast<xmlNotationPtr>(notation));
                static_cast<std::vector<std::string> *>(io)->emplace_back(
                    reinterpret_cast<const char *>(xmlBufferContent(buffer.get())));
            },
            &lines);
    // Also needed for the notations, as a scan of a hash table gives them in no order to rely on.
    std::sort(lines.begin(), lines.end());
    // The first line holds what the doctype itself says: the root's name, the public and the
    // system identifier, with "-" for one that is absent.
    std::string text = std::string(reinterpret_cast<const char *>(subset->name)) + " " +
                       (subset->ExternalID != nullptr ? reinterpret_cast<const char *>(subset->ExternalID) : "-") +
                       " " + (subset->SystemID != nullptr ? reinterpret_cast<const char *>(subset->SystemID) : "-") +
                       "\n";
    // Some of the dumped declarations already end with a line feed and some entries do not. Adding
    // it only where it is missing keeps two entries from running together.
    for (const std::string &line : lines) text += line + (line.empty() || line.back() != '\n' ? "\n" : "");
    return text;
}

// Drops the messages of the validation: invalid documents are part of the corpus, and only the
// verdict is compared.
void ignoreMessage(void *, const char *, ...) {}

bool valid(xmlDocPtr doc) {
    orvane::ValidContext context(xmlNewValidCtxt());
    context->error = ignoreMessage;
    context->warning = ignoreMessage;
    // The call returns 1 for a valid document. One without a DTD cannot be validated and counts as
    // not valid, for the input and its copy alike.
    return xmlValidateDocument(context.get(), doc) == 1;
}

// ---- the two rewrites -----------------------------------------------------------

struct Rewrite {
    const char *name;
    // Returns the library's own code. Both paths may be the same, as in the last test, and the
    // file is then replaced by its copy.
    std::function<int(const std::string &in, const std::string &out)> run;
};

const Rewrite kRewrites[] = {
    {"translated copy",
     [](const std::string &in, const std::string &out) { return translateFile(in.c_str(), out.c_str()); }},
    {"field modifications",
     [](const std::string &in, const std::string &out) {
         // The braces set every field to zero, the create flag with them. That matters here: the
         // path matches no element of the corpus, and with the flag at 1 a record could add one.
         T_Modification none{};
         std::strcpy(none.szPath, "no/such/element");
         std::strcpy(none.szValue, "x");
         none.cKind = MODIFICATION_TEXT;
         return writeModifiedCopy(in.c_str(), out.c_str(), 1, &none);
     }},
};

// Follows one document through each rewrite: `in` to `once`, compared by what the two files say,
// then `once` to `twice`, compared by their bytes. An assertion that fails ends the check of this
// document, as the later steps need the file or the tree it asked for.
void checkRoundTrip(const Document &document) {
    TempDir dir;
    // The input and both copies lie in this folder, so a relative identifier such as "decls.ent"
    // leads to the same file from each of them.
    for (const auto &file : kBeside) writeFile(dir.file(file.name), file.text);
    const std::string in = dir.file("in.xml"), once = dir.file("once.xml"), twice = dir.file("twice.xml");
    writeFile(in, document.text);
    orvane::XmlDoc input = read(in);
    ASSERT_NE(input, nullptr) << "the corpus holds well-formed documents only";
    for (const Rewrite &rewrite : kRewrites) {
        SCOPED_TRACE(rewrite.name);
        ASSERT_EQ(rewrite.run(in, once), XML_RETOUR_OK);
        orvane::XmlDoc copy = read(once);
        ASSERT_NE(copy, nullptr);
        EXPECT_BYTES_EQ(canonical(input.get()), canonical(copy.get()));
        // A doctype lost or added is reported here. The declarations are then compared only when
        // both sides have some, so the same difference is not reported twice.
        EXPECT_EQ(input->intSubset != nullptr, copy->intSubset != nullptr);
        if (input->intSubset != nullptr && copy->intSubset != nullptr) {
            EXPECT_BYTES_EQ(declarations(input.get()), declarations(copy.get()));
        }
        EXPECT_EQ(valid(input.get()), valid(copy.get()));
        ASSERT_EQ(rewrite.run(once, twice), XML_RETOUR_OK);
        // Bytes are stricter than the canonical form, which does not show the white space outside
        // the root. The input may differ from its copy there; the first copy already has the
        // writer's format, so a second one has nothing left to change.
        EXPECT_BYTES_EQ(readFile(once), readFile(twice)) << "a second pass changes nothing";
    }
}

TEST(RoundTripTest, WrittenDocumentsReadBackTheSame) {
    for (const Document &document : writtenDocuments()) {
        SCOPED_TRACE(document.name);
        // A failed assertion leaves only checkRoundTrip, so the loop still goes on to the
        // remaining documents.
        checkRoundTrip(document);
    }
}

TEST(RoundTripTest, EveryBodyInEveryPrologReadsBackTheSame) {
    for (const Document &document : combinedDocuments()) {
        SCOPED_TRACE(document.name);
        checkRoundTrip(document);
    }
}

// Rewriting its own output in place is the host's usual case: repeated
// runs leave the file as the first one wrote it.
TEST(RoundTripTest, RepeatedRewritesInPlaceLeaveTheFileAsTheFirstWroteIt) {
    const std::string source = "<?xml version=\"1.0\"?>\n<!DOCTYPE cfg [<!ATTLIST cfg v CDATA \"1\">]>\n"
                               "<!-- settings -->\n<cfg>\n  <!-- price -->\n  <p>10<!-- EUR -->0</p>\n"
                               "  <?keep me?>\n</cfg>\n";
    for (const Rewrite &rewrite : kRewrites) {
        SCOPED_TRACE(rewrite.name);
        TempDir dir;
        const std::string file = dir.file("cfg.xml");
        writeFile(file, source);
        // The same path goes in as input and output, given by name and not as null.
        ASSERT_EQ(rewrite.run(file, file), XML_RETOUR_OK);
        const std::string first = readFile(file);
        // Four more runs, each reading what the one before wrote. Something added in each pass,
        // such as a line end or a repeated default, would pile up and show in the comparison.
        for (int run = 0; run < 4; ++run) ASSERT_EQ(rewrite.run(file, file), XML_RETOUR_OK);
        EXPECT_BYTES_EQ(first, readFile(file));
        orvane::XmlDoc copy = read(file);
        ASSERT_NE(copy, nullptr);
        // Equal bytes alone would also hold for a file spoilt by the first run, so the content is
        // compared with a text written out here. v="1" comes from the default in the DTD, and the
        // comment still stands inside the number. The search for "<cfg" skips the comment before
        // the root.
        EXPECT_BYTES_EQ("<cfg v=\"1\">\n  <!-- price -->\n  <p>10<!-- EUR -->0</p>\n  <?keep me?>\n</cfg>",
                        canonical(copy.get()).substr(canonical(copy.get()).find("<cfg")));
    }
}

}  // namespace
