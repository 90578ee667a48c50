// The byte format of the translated copy, compared byte for byte on small
// documents. Without a translation library loaded, texts without a code are
// copied unchanged, which is all these cases need.
#include "stream/FileTranslation.h"
#include "stream/StreamFixtures.h"
#include "stream/XmlOutput.h"
#include "xml/Owners.h"

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <orvane/Orvane_lib.h>

#include <string>

using namespace orvane::test;

namespace {

// The name only labels failures, and expected is compared as it stands, so a row whose expected
// text lacks the declaration fails even when the content is right.
struct Case {
    const char *name;
    std::string input;
    std::string expected;  // the copy, declaration included
};

// Each call gets its own folder, so a copy left by an earlier call cannot be mistaken for this
// one's. The result code goes out through the optional pointer; callers that leave it out compare
// the bytes alone.
std::string translated(const std::string &input, int *code = nullptr) {
    TempDir dir;
    writeFile(dir.file("in.xml"), input);
    int result = translateFile(dir.file("in.xml").c_str(), dir.file("out.xml").c_str());
    if (code != nullptr) *code = result;
    // The marker is returned in place of reading a file that does not exist. It has no XML
    // declaration, so it cannot equal an expected copy, and the failure message shows that nothing
    // was written.
    return exists(dir.file("out.xml")) ? readFile(dir.file("out.xml")) : std::string("(no copy)");
}

// UTF-16LE with a byte order mark, from ASCII and two-byte UTF-8 text.
std::string utf16le(const std::string &utf8) {
    // FF FE is the little-endian mark, so the loop below has to put the low byte of every unit
    // first.
    std::string out = "\xFF\xFE";
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // The cast comes first because plain char may be signed: 0xC3 would otherwise widen to a
        // huge value instead of 195.
        unsigned code = static_cast<unsigned char>(utf8[i]);
        // Joins a two-byte sequence into one code point and moves past its second byte. For C3 A9,
        // (0x03 << 6) | 0x29 gives 0xE9, written below as E9 00. The mask keeps five bits of the
        // lead byte, so the input must stay at or below U+07FF, and a lead byte must have its
        // second byte after it.
        if (code >= 0xC0) code = ((code & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
        out += static_cast<char>(code & 0xFF);
        out += static_cast<char>(code >> 8);
    }
    return out;
}

// Each case's copy, byte for byte, from a run that succeeds.
template <std::size_t N>
void expectCopies(const Case (&i_cases)[N]) {
    // The array length is deduced from the argument, so rows can be added to a table without
    // keeping a count. The checks do not stop the loop: one failing row still lets the later ones
    // run.
    for (const Case &c : i_cases) {
        SCOPED_TRACE(c.name);
        int code = -1;
        std::string copy = translated(c.input, &code);
        // Checked apart from the bytes, so that a run that writes the right copy but reports a
        // failure does not pass.
        EXPECT_EQ(code, XML_RETOUR_OK);
        EXPECT_BYTES_EQ(c.expected, copy);
    }
}

TEST(SerializerTest, WritesTheLibraryByteFormat) {
    // The default declaration stands in front of nearly every expected copy, including those whose
    // input declares another encoding or standalone, as these are not carried over. Only the
    // version is, as the row for 1.1 shows.
    const std::string decl = declaration();
    // Several rows guard a round trip. LF in text is stored as CR LF, which an XML reader turns
    // back into LF, whereas a real CR has to stay &#13; or it would be read as a line end. The row
    // <a><a/></a> shows that equal names are not enough for the short close: the outer end tag
    // matches the last start tag, yet it must be written in full because its element has a child.
    const Case cases[] = {
        {"only a root", "<r/>", decl + "<r/>"},
        {"empty element keeps its attributes", "<r><a x=\"1\" y=\"2\"></a></r>", decl + "<r><a x=\"1\" y=\"2\"/></r>"},
        {"text only", "<r>hi</r>", decl + "<r>hi</r>"},
        {"full end tag after a comment", "<r><!--c--></r>", decl + "<r><!--c--></r>"},
        {"full end tag after a processing instruction", "<r><?p d?></r>", decl + "<r><?p d?></r>"},
        {"full end tag after CDATA", "<r><![CDATA[x<&y]]></r>", decl + "<r><![CDATA[x<&y]]></r>"},
        {"last child empty and of the same name", "<a><a/></a>", decl + "<a><a/></a>"},
        {"text escapes", "<r>&quot;'&amp;ab&lt;&gt;</r>", decl + "<r>\"'&amp;ab&lt;&gt;</r>"},
        {"attribute escapes", "<r a=\"&quot;'&lt;&gt;&amp;\"/>", decl + "<r a=\"&quot;'&lt;&gt;&amp;\"/>"},
        {"tab, LF and CR in an attribute stay references", "<r a=\"&#9;x&#10;y&#13;z\"/>",
         decl + "<r a=\"&#9;x&#10;y&#13;z\"/>"},
        {"CR in text stays a reference", "<r>a&#13;b</r>", decl + "<r>a&#13;b</r>"},
        {"LF in text stored as CR LF", "<r>a\nb</r>", decl + "<r>a\r\nb</r>"},
        {"white space between elements", "<r>\n  <a/>\n</r>", decl + "<r>\r\n  <a/>\r\n</r>"},
        {"comment and processing instruction before the root", "<?xml-stylesheet href=\"s.xsl\"?><!--c--><r/>",
         decl + "<?xml-stylesheet href=\"s.xsl\"?>\r\n<!--c-->\r\n<r/>"},
        {"nothing after the root", "<r/>\n<!--after-->\n", decl + "<r/><!--after-->\r\n"},
        {"no declaration gives version 1.0", "<r/>", decl + "<r/>"},
        {"declared version kept", "<?xml version=\"1.1\"?><r/>", declaration("1.1") + "<r/>"},
        {"other encoding copied as UTF-8",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?><r>\xE9</r>", decl + "<r>\xC3\xA9</r>"},
        {"byte order mark dropped", "\xEF\xBB\xBF<r>x</r>", decl + "<r>x</r>"},
        {"UTF-16 input", utf16le("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r a=\"\xC3\xA9\">\xC3\xA9</r>"),
         decl + "<r a=\"\xC3\xA9\">\xC3\xA9</r>"},
        {"doctype with a system identifier", "<!DOCTYPE r SYSTEM \"r.dtd\"><r/>",
         decl + "<!DOCTYPE r SYSTEM \"r.dtd\" >\r\n<r/>"},
        {"doctype with a public identifier", "<!DOCTYPE r PUBLIC \"-//O//DTD R//EN\" \"r.dtd\"><r/>",
         decl + "<!DOCTYPE r PUBLIC \"-//O//DTD R//EN\" \"r.dtd\" >\r\n<r/>"},
        {"internal subset kept, its entities substituted in the content",
         "<!DOCTYPE r [<!ENTITY e \"E&amp;F\"><!ELEMENT r ANY>]><r a=\"&e;\">x&e;y</r>",
         decl + "<!DOCTYPE r [\r\n<!ENTITY e \"E&amp;F\">\r\n<!ELEMENT r ANY>\r\n]>\r\n<r a=\"E&amp;F\">xE&amp;Fy</r>"},
        {"text around a processing instruction kept on its sides", "<r>ab<?p x?>cd</r>", decl + "<r>ab<?p x?>cd</r>"},
        {"undeclared entity under an external DTD that is not read: dropped",
         "<!DOCTYPE r SYSTEM \"none.dtd\"><r>a&u;b</r>", decl + "<!DOCTYPE r SYSTEM \"none.dtd\" >\r\n<r>ab</r>"},
        {"many processing instructions in the content", "<r><?a 1?>x<?b 2?><c/><?d?></r>",
         decl + "<r><?a 1?>x<?b 2?><c/><?d ?></r>"},
        {"processing instruction without data", "<r><?p?></r>", decl + "<r><?p ?></r>"},
        {"qualified names as written", "<p:r xmlns:p=\"urn:p\" p:a=\"1\"><p:b/></p:r>",
         decl + "<p:r xmlns:p=\"urn:p\" p:a=\"1\"><p:b/></p:r>"},
        {"an element named like the writer's marker", "<m_sCharacterTagName>t</m_sCharacterTagName>",
         decl + "<m_sCharacterTagName>t</m_sCharacterTagName>"},
    };
    expectCopies(cases);
}

// The declarations in force go back into the document type declaration,
// one a line, so that the copy read again has the same defaults, types,
// entities and DTD; the content keeps its entities substituted.
TEST(SerializerTest, WritesTheInternalSubsetBack) {
    const std::string decl = declaration();
    // The rows fix order as well as spelling. Notations come out first and by name, so m precedes
    // n although n was declared first, while the other declarations keep their order. An attribute
    // list is split into one declaration for each attribute. In the parameter entity row, %d;
    // declares e as D before the literal '2' is met; the first declaration of an entity binds, so
    // the copy holds D alone. In entity values, a percent sign and a double quote go back as &#37;
    // and &#34;, since either would be taken as markup inside the quoted literal.
    const Case cases[] = {
        {"attribute default", "<!DOCTYPE cfg [<!ATTLIST cfg v CDATA \"1\">]><cfg/>",
         decl + "<!DOCTYPE cfg [\r\n<!ATTLIST cfg v CDATA \"1\">\r\n]>\r\n<cfg/>"},
        {"namespace declared by a fixed default, attribute types and an enumeration",
         "<!DOCTYPE r [<!ATTLIST r xmlns:p CDATA #FIXED 'urn:p' t NMTOKENS #IMPLIED i ID #REQUIRED k (a|b) 'a'>]>"
         "<r i='x' t=' a  b '><p:x/></r>",
         decl +
             "<!DOCTYPE r [\r\n<!ATTLIST r xmlns:p CDATA #FIXED \"urn:p\">\r\n<!ATTLIST r t NMTOKENS #IMPLIED>\r\n"
             "<!ATTLIST r i ID #REQUIRED>\r\n<!ATTLIST r k (a|b) \"a\">\r\n]>\r\n<r i=\"x\" t=\" a  b \"><p:x/></r>"},
        {"a default with escapes and an entity, as the parser keeps it",
         "<!DOCTYPE r [<!ENTITY e 'v'><!ATTLIST r a CDATA \"&lt;&amp;&#9;&#10;&quot;'&e;\">]><r/>",
         decl +
             "<!DOCTYPE r [\r\n<!ENTITY e \"v\">\r\n<!ATTLIST r a CDATA \"&lt;&amp;&#9;&#10;&quot;'v\">\r\n]>\r\n<r/>"},
        {"element declarations as declared",
         "<!DOCTYPE r [<!ELEMENT r (#PCDATA|p:x)*><!ELEMENT p:x (a,(b|c)*,d?)+><!ELEMENT a EMPTY>]><r/>",
         decl + "<!DOCTYPE r [\r\n<!ELEMENT r (#PCDATA | p:x)*>\r\n<!ELEMENT p:x (a , (b | c)* , d?)+>\r\n"
                "<!ELEMENT a EMPTY>\r\n]>\r\n<r/>"},
        {"notations by name, an unparsed entity, external entities",
         "<!DOCTYPE r [<!NOTATION n SYSTEM 'n\"'><!NOTATION m PUBLIC '-//m'><!ENTITY u SYSTEM 'u.bin' NDATA n>"
         "<!ENTITY x PUBLIC '-//x' \"x'.xml\"><!ENTITY % p SYSTEM 'p.ent'>]><r/>",
         decl + "<!DOCTYPE r [\r\n<!NOTATION m PUBLIC \"-//m\">\r\n<!NOTATION n SYSTEM 'n\"'>\r\n"
                "<!ENTITY u SYSTEM \"u.bin\" NDATA n>\r\n<!ENTITY x PUBLIC \"-//x\" \"x'.xml\">\r\n"
                "<!ENTITY % p SYSTEM \"p.ent\">\r\n]>\r\n<r/>"},
        // "&#38;#38;" has the replacement text "&#38;", which reads as "&".
        {"entity values that read back to the same replacement text",
         "<!DOCTYPE r [<!ENTITY e \"a&#38;#38;b&#37;c&#34;'&amp;&#38;#60;&#60;x/>\">]><r>&e;</r>",
         decl + "<!DOCTYPE r [\r\n<!ENTITY e \"a&#38;#38;b&#37;c&#34;'&amp;&#38;#60;<x/>\">\r\n]>\r\n"
                "<r>a&amp;b%c\"'&amp;&lt;<x/></r>"},
        {"parameter entities: their declarations, and what they produced",
         "<!DOCTYPE r [<!ENTITY % d '<!ENTITY e \"D\"><!ATTLIST r a CDATA \"&#37;\">'> %d; <!ENTITY e '2'>]><r>&e;</r>",
         decl + "<!DOCTYPE r [\r\n<!ENTITY % d \"<!ENTITY e &#34;D&#34;><!ATTLIST r a CDATA &#34;&#37;&#34;>\">\r\n"
                "<!ENTITY e \"D\">\r\n<!ATTLIST r a CDATA \"%\">\r\n]>\r\n<r>D</r>"},
        {"a parameter entity for the external subset, with the identifiers",
         "<!DOCTYPE r SYSTEM 'none.dtd' [<!ENTITY % draft 'INCLUDE'>]><r/>",
         decl + "<!DOCTYPE r SYSTEM \"none.dtd\" [\r\n<!ENTITY % draft \"INCLUDE\">\r\n]>\r\n<r/>"},
        {"comments and processing instructions stay inside the subset",
         "<?a?><!DOCTYPE r [<!--in--><?pi in?>]><!--after--><r/>",
         decl + "<?a ?>\r\n<!DOCTYPE r [\r\n<!--in-->\r\n<?pi in?>\r\n]>\r\n<!--after-->\r\n<r/>"},
        {"a default that its enumeration cannot take, dropped as the parser drops it",
         "<!DOCTYPE r [<!ATTLIST r k (a|b) 'a;b' f (a|b) #FIXED 'x y' g (a|b) 'b'>]><r/>",
         decl + "<!DOCTYPE r [\r\n<!ATTLIST r k (a|b) #IMPLIED>\r\n<!ATTLIST r f (a|b) #FIXED \"x y\">\r\n"
                "<!ATTLIST r g (a|b) \"b\">\r\n]>\r\n<r/>"},
        {"an empty subset", "<!DOCTYPE r []><r/>", decl + "<!DOCTYPE r >\r\n<r/>"},
        {"a redeclared predefined entity", "<!DOCTYPE r [<!ENTITY lt '&#38;#60;'>]><r>&lt;</r>",
         decl + "<!DOCTYPE r [\r\n<!ENTITY lt \"&#38;#60;\">\r\n]>\r\n<r>&lt;</r>"},
    };
    expectCopies(cases);
}

// With external DTDs read (the workflow's projection switches it on for the
// process), the external subset is still no part of the copy: neither its
// declarations nor its comments and processing instructions are written.
TEST(SerializerTest, LeavesTheExternalSubsetOutOfTheCopy) {
    TempDir dir;
    // The DTD lies beside the input because its relative identifier is resolved against the
    // document's own location. It holds one of each kind of content that must stay out of the
    // copy.
    writeFile(dir.file("r.dtd"), "<!-- outer --><?outer pi?><!ATTLIST r d CDATA 'x'><!ENTITY o 'O'>");
    writeFile(dir.file("in.xml"), "<!DOCTYPE r SYSTEM \"r.dtd\" [<!ENTITY i 'I'>]><!--c--><r>&o;&i;</r>");
    // The variable set here is a global of libxml2. In a child process the change ends with the
    // child, so the other tests keep running with external DTDs unread.
    EXPECT_IN_CHILD([&] {
        xmlLoadExtDtdDefaultValue = 1;
        EXPECT_EQ(translateFile(dir.file("in.xml").c_str(), dir.file("out.xml").c_str()), XML_RETOUR_OK);
        // The text OI proves that the DTD was read, as o is declared only there. The default
        // attribute d that the DTD gives to r is still absent from the root of the copy, and only
        // i is declared in the subset.
        EXPECT_BYTES_EQ(declaration() +
                            "<!DOCTYPE r SYSTEM \"r.dtd\" [\r\n<!ENTITY i \"I\">\r\n]>\r\n<!--c-->\r\n<r>OI</r>",
                        readFile(dir.file("out.xml")));
    });
}

// A literal may hold either quote, not both: each identifier goes between
// the quotes that it does not hold, and reads back as it was.
TEST(SerializerTest, WritesIdentifiersBetweenTheQuotesTheyAllow) {
    // A null publicId means that the doctype has no public identifier; EXPECT_STREQ accepts two
    // null pointers as equal, so such rows need no branch of their own. Double quotes are the
    // first choice, and apostrophes are used only around an identifier that holds a double quote,
    // such as x"y.dtd.
    const struct {
        const char *name;
        std::string doctype, expected;
        const char *publicId, *systemId;
    } cases[] = {
        {"system identifier with a double quote", "<!DOCTYPE r SYSTEM 'a\"b.dtd'>", "<!DOCTYPE r SYSTEM 'a\"b.dtd' >",
         nullptr, "a\"b.dtd"},
        {"system identifier with an apostrophe", "<!DOCTYPE r SYSTEM \"it's.dtd\">",
         "<!DOCTYPE r SYSTEM \"it's.dtd\" >", nullptr, "it's.dtd"},
        {"both kinds, one in each identifier", "<!DOCTYPE r PUBLIC \"-//O'R//DTD R//EN\" 'x\"y.dtd'>",
         "<!DOCTYPE r PUBLIC \"-//O'R//DTD R//EN\" 'x\"y.dtd' >", "-//O'R//DTD R//EN", "x\"y.dtd"},
        {"between apostrophes in the input, no quote inside", "<!DOCTYPE r PUBLIC '-//O//R' 'r.dtd'>",
         "<!DOCTYPE r PUBLIC \"-//O//R\" \"r.dtd\" >", "-//O//R", "r.dtd"},
        {"line ends and spaces in a public identifier, normalised as readers compare it",
         "<!DOCTYPE r PUBLIC ' -//O\n  R//EN\n' 'r.dtd'>", "<!DOCTYPE r PUBLIC \"-//O R//EN\" \"r.dtd\" >",
         "-//O R//EN", "r.dtd"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir.file("in.xml"), c.doctype + "<r/>");
        EXPECT_EQ(translateFile(dir.file("in.xml").c_str(), dir.file("out.xml").c_str()), XML_RETOUR_OK);
        EXPECT_BYTES_EQ(declaration() + c.expected + "\r\n<r/>", readFile(dir.file("out.xml")));
        // Reading the copy with libxml2 itself checks the meaning and not just the spelling. No
        // option asks for the external DTD, so the files that the identifiers name need not exist.
        orvane::XmlDoc copy(xmlReadFile(dir.file("out.xml").c_str(), nullptr, XML_PARSE_NONET));
        // These two checks stop the test, because the lines below dereference both pointers.
        ASSERT_NE(copy, nullptr);
        ASSERT_NE(copy->intSubset, nullptr);
        // libxml2 keeps the public identifier in ExternalID and the system identifier in SystemID,
        // both without their quotes.
        EXPECT_STREQ(reinterpret_cast<const char *>(copy->intSubset->ExternalID), c.publicId);
        EXPECT_STREQ(reinterpret_cast<const char *>(copy->intSubset->SystemID), c.systemId);
        // The copy of the copy is the copy.
        EXPECT_EQ(translateFile(dir.file("out.xml").c_str(), dir.file("again.xml").c_str()), XML_RETOUR_OK);
        EXPECT_BYTES_EQ(readFile(dir.file("out.xml")), readFile(dir.file("again.xml")));
    }
}

// 200 levels stay inside the nesting limit that the trace line test exceeds with 300. Nothing in
// the input needs escaping or shortening, so the expected content is the input itself.
TEST(SerializerTest, CopiesADeepDocumentWithinTheParserLimit) {
    std::string input, expected;
    // A different value at each level makes a lost, repeated or misplaced start tag visible in the
    // comparison.
    for (int i = 0; i < 200; ++i) input += "<e i=\"" + std::to_string(i) + "\">";
    expected = input;
    // The innermost element needs some content: empty, it would be copied as <e i="199"/> and the
    // expected text would no longer equal the input.
    input += "x";
    expected += "x";
    for (int i = 0; i < 200; ++i) {
        input += "</e>";
        expected += "</e>";
    }
    EXPECT_BYTES_EQ(declaration() + expected, translated(input));
}

// The output's own operations, where the parse cannot reach them.
TEST(SerializerTest, OutputIsANoOpWhileClosedAndOpensAgain) {
    XmlOutput writer;
    // Writes return the number of bytes put out, so 0 here means that the text was dropped without
    // a file to take it.
    EXPECT_EQ(writer.writeRaw("abc", 3), 0u);
    EXPECT_EQ(writer.writeEscaped("a<b", 3, true), 0u);

    TempDir dir;
    ASSERT_TRUE(writer.open(dir.file("a.xml")));
    // With true the text rules apply: a, &lt;, the bare quote and b make 1 + 4 + 1 + 1 = 7 bytes.
    // With false, as for an attribute value, the quote becomes the 6 bytes of &quot;.
    EXPECT_EQ(writer.writeEscaped("a<\"b", 4, true), 7u);
    EXPECT_EQ(writer.writeEscaped("\"", 1, false), 6u);
    // Opening a second file while the first is open is accepted, and it ends the first one. The
    // failed open after it must not make the final close fail.
    ASSERT_TRUE(writer.open(dir.file("b.xml")));
    EXPECT_FALSE(writer.open(dir.file("missing/c.xml")));
    EXPECT_TRUE(writer.close());
    // Read only after the close. The content is exactly the 7 and 6 bytes written above, so the
    // later opens neither truncated a.xml nor added to it.
    EXPECT_BYTES_EQ("a&lt;\"b&quot;", readFile(dir.file("a.xml")));
}

}  // namespace

// Long texts and values are scanned many bytes at a time: every escaped byte
// is found whichever place it holds in a run, first, last or across the
// boundary of a block, alone or next to another one.
TEST(SerializerTest, EscapesEveryByteWhereverItStandsInALongRun) {
    // Text and attribute values need separate columns because their escapes differ. A raw tab or
    // LF in a value would be read back as a space, so there it must be a reference; in text a tab
    // stays as it is and LF becomes CR LF.
    struct Special {
        char byte;
        const char *inText;         // as it reads in the source text
        const char *textCopy;       // as the copy writes it in text
        const char *attributeCopy;  // as the copy writes it in a value
    };
    const Special specials[] = {
        {'<', "&lt;", "&lt;", "&lt;"},    {'>', "&gt;", "&gt;", "&gt;"}, {'&', "&amp;", "&amp;", "&amp;"},
        {'"', "&quot;", "\"", "&quot;"},  {'\t', "&#9;", "\t", "&#9;"},  {'\r', "&#13;", "&#13;", "&#13;"},
        {'\n', "&#10;", "\r\n", "&#10;"},
    };
    // 40 bytes hold two runs of 16 with 8 left over, or one run of 32 with 8 left over, so both
    // whole blocks and a shorter tail are covered.
    const std::size_t length = 40;
    for (const Special &special : specials) {
        // The positions are the two ends of the text and the places on either side of 16 and 32.
        for (std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{17},
                               std::size_t{31}, std::size_t{32}, length - 1}) {
            // The byte is shown as a number because tab, CR and LF would be unreadable in a
            // failure message.
            SCOPED_TRACE(std::string("byte ") + std::to_string(static_cast<int>(special.byte)) + " at " +
                         std::to_string(at));
            std::string source, text, value;
            for (std::size_t i = 0; i < length; ++i) {
                // At 15 the pair fills places 15 and 16, one on each side of the boundary. At 39
                // the second place would be 40, past the end, so the special byte stands alone as
                // the last one.
                bool here = i == at || i == at + 1;  // two in a row where there is room
                // The filler runs through the lower-case letters, none of which is escaped, so a
                // shifted or lost byte shows up in the comparison.
                char plain = static_cast<char>('a' + i % 26);
                source += here ? special.inText : std::string(1, plain);
                text += here ? special.textCopy : std::string(1, plain);
                value += here ? special.attributeCopy : std::string(1, plain);
            }
            // One source serves as both value and text. It is made of references because a literal
            // tab or LF in the attribute would reach the writer as a space.
            std::string input = "<r a=\"" + source + "\">" + source + "</r>";
            EXPECT_BYTES_EQ(declaration() + "<r a=\"" + value + "\">" + text + "</r>", translated(input));
        }
    }
}

// The empty-element close compares the whole name of the last start tag,
// short or long, with the name of the end tag.
TEST(SerializerTest, ClosesEmptyElementsOfAnyNameLength) {
    // The lengths step over 128 one by one, with a single character and a very long name as the
    // extremes.
    for (std::size_t size : {1u, 127u, 128u, 129u, 5000u}) {
        SCOPED_TRACE(size);
        std::string name(size, 'n');
        std::string longer = name + "x";
        // The two names differ only in their last character. For size 1 the input is
        // <nx><n></n><nx/></nx> and the copy <nx><n/><nx/></nx>. The final end tag carries the
        // same name as the last start tag, but that element is already closed, so it must be
        // written in full.
        std::string input = "<" + longer + "><" + name + "></" + name + "><" + longer + "/></" + longer + ">";
        std::string expected = "<" + longer + "><" + name + "/><" + longer + "/></" + longer + ">";
        EXPECT_BYTES_EQ(declaration() + expected, translated(input));
    }
}
