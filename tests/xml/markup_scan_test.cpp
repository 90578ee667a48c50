// The attribute count of the markup scan: an '=' counts only between the
// attributes of a start tag, never in a value, a comment, a processing
// instruction, a CDATA section or the document type declaration; the bytes
// stop right before the first attribute beyond the limit, in every encoding
// the scan knows and wherever the pieces of the input are cut.
#include "support/TestSupport.h"
#include "xml/MarkupScan.h"

#include <string>

using orvane::xml::kMaxAttributes;
using orvane::xml::MarkupScan;

namespace {

std::string attributes(int i_iCount) {
    std::string text;
    for (int i = 0; i < i_iCount; ++i) text += " a" + std::to_string(i) + "='='";
    return text;
}

// Where the scan stops the bytes when fed pieces of i_iPiece bytes: the
// length of the input when it never does.
std::size_t stopOf(const std::string &i_sInput, std::size_t i_iPiece) {
    MarkupScan scan;
    std::size_t offered = 0;
    while (offered < i_sInput.size()) {
        std::size_t length = std::min(i_iPiece, i_sInput.size() - offered);
        std::size_t allowed = scan.scan(i_sInput.data() + offered, length);
        if (allowed < length) return offered + allowed;
        offered += length;
    }
    return offered;
}

struct Case {
    const char *name;
    std::string input;
    std::size_t stop;  // std::string::npos: never stopped
};

// Ten thousand attributes pass; the ten thousand and first stops the bytes
// at its '='.
std::string overLimit(const std::string &i_sBefore) {
    return i_sBefore + "<r" + attributes(kMaxAttributes) + " last=''/>";
}
std::size_t stopInOverLimit(const std::string &i_sBefore) { return overLimit(i_sBefore).rfind(" last=") + 5; }

TEST(MarkupScan, CountsOnlyTheAttributesOfStartTags) {
    const std::string many = attributes(kMaxAttributes + 5);
    const Case cases[] = {
        {"at the limit", "<r" + attributes(kMaxAttributes) + "/>", std::string::npos},
        {"one more", overLimit(""), stopInOverLimit("")},
        {"after a document type declaration with an internal subset",
         overLimit("<?xml version='1.0'?><!DOCTYPE r [<!ENTITY e \"<a x='1' y=\\\">\"><!-- = > --><?p = ?>]>"),
         stopInOverLimit("<?xml version='1.0'?><!DOCTYPE r [<!ENTITY e \"<a x='1' y=\\\">\"><!-- = > --><?p = ?>]>")},
        {"equals signs in a comment", "<r><!--" + many + "--></r>", std::string::npos},
        {"equals signs in a processing instruction", "<r><?p" + many + "?></r>", std::string::npos},
        {"equals signs in CDATA", "<r><![CDATA[<x" + many + "]]></r>", std::string::npos},
        {"equals signs in text", "<r>" + many + "</r>", std::string::npos},
        {"equals signs in an attribute value", "<r v=\"" + many + "\"/>", std::string::npos},
        {"a '>' in a value does not end the tag", overLimit("<x a='>' b=\">\"/>"),
         stopInOverLimit("<x a='>' b=\">\"/>")},
        {"equals signs in a markup declaration of a DTD", "<!ENTITY e '" + many + "'>" + "<!ELEMENT r ANY>",
         std::string::npos},
        {"a conditional section of a DTD", "<![INCLUDE[<!ENTITY e '" + many + "'>]]>", std::string::npos},
        {"many tags of a few attributes",
         [] {
             std::string text = "<r>";
             for (int i = 0; i < 3000; ++i) text += "<e a='1' b='2' c='3' d='4'/>";
             return text + "</r>";
         }(),
         std::string::npos},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t expected = c.stop == std::string::npos ? c.input.size() : c.stop;
        for (std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(4000), c.input.size()}) {
            SCOPED_TRACE(piece);
            EXPECT_EQ(stopOf(c.input, piece), expected);
        }
    }
}

// Markup of every kind before a start tag beyond the limit: the scan must
// come out of each in the text, so that the tag after it stops at its
// ten thousand and first '=', wherever the blocks the scan reads at once
// and the pieces of the input fall (the padding moves the markup across
// them, and the input is cut at every byte of its first part).
TEST(MarkupScan, LeavesEveryMarkupWhereverThePiecesFall) {
    const struct {
        const char *name;
        std::string before;
    } markups[] = {
        {"values holding the other quote, '>' and '='", "<a x='\">=' y=\"'>=\" z = '' >t</a>"},
        {"an end tag with blanks", "<a></a \n >"},
        {"'<' right after '<'", "<<a b='1'>"},
        {"a tag ended on its name", "<a><b/><c></c></a>"},
        {"a comment of dashes", "<!-- - -- --- <r a='1'> --->"},
        {"a CDATA section of brackets", "<![CDATA[ ] ]] ]]] <r a='1'> ]]]>"},
        {"a processing instruction of question marks", "<?p ? ?\? <r a='1'> ?\?>"},
        {"an internal subset", "<!DOCTYPE r [ <!ENTITY e 'x>]' > <!-- ] --> <?p ] ?> <!ATTLIST r a CDATA \"]>\"> ]  >"},
        {"a conditional section", "<![INCLUDE[ <!ENTITY e '<r a=\"1\">' > ]]>"},
        {"text with quotes", "<a>it's \"=\" > 1</a>"},
    };
    const std::string attributeForms[] = {"='='", "=\"\"", "=1"};
    for (const auto &markup : markups) {
        SCOPED_TRACE(markup.name);
        for (const std::string &form : attributeForms) {
            SCOPED_TRACE(form);
            std::string tag = "<r";
            for (int i = 0; i < kMaxAttributes; ++i) tag += " a" + std::to_string(i) + form;
            tag += " last=''/>";
            for (std::size_t padding = 0; padding <= 64; ++padding) {
                SCOPED_TRACE(padding);
                const std::string input = std::string(padding, ' ') + markup.before + tag;
                const std::size_t expected = input.rfind(" last=") + 5;
                EXPECT_EQ(stopOf(input, input.size()), expected);
                EXPECT_EQ(stopOf(input, 64), expected);
            }
            const std::string input = markup.before + tag;
            const std::size_t expected = input.rfind(" last=") + 5;
            for (std::size_t cut = 1; cut <= markup.before.size() + 8; ++cut) {
                SCOPED_TRACE(cut);
                MarkupScan scan;
                ASSERT_EQ(scan.scan(input.data(), cut), cut);
                EXPECT_EQ(cut + scan.scan(input.data() + cut, input.size() - cut), expected);
            }
        }
    }
}

std::string widened(const std::string &i_sText, std::size_t i_iSize, bool i_bBigEndian) {
    std::string wide;
    for (char c : i_sText) {
        std::string unit(i_iSize, '\0');
        unit[i_bBigEndian ? i_iSize - 1 : 0] = c;
        wide += unit;
    }
    return wide;
}

TEST(MarkupScan, ReadsUtf16AndUcs4InBothOrders) {
    const std::string text = "<?xml version='1.0'?>" + overLimit("");
    const std::size_t stop = text.rfind(" last=") + 5;
    struct Encoding {
        const char *name;
        std::size_t size;
        bool bigEndian;
        std::string mark;
    } encodings[] = {
        {"UTF-16LE", 2, false, ""},
        {"UTF-16BE", 2, true, ""},
        {"UTF-16LE with a mark", 2, false, "\xFF\xFE"},
        {"UTF-16BE with a mark", 2, true, "\xFE\xFF"},
        {"UCS-4LE", 4, false, ""},
        {"UCS-4BE", 4, true, ""},
    };
    for (const Encoding &e : encodings) {
        SCOPED_TRACE(e.name);
        const std::string input = e.mark + widened(text, e.size, e.bigEndian);
        // Within the character of that '=': its first bytes may have gone
        // with an earlier piece, and the parser then meets half a character.
        const std::size_t expected = e.mark.size() + stop * e.size;
        for (std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(4001)}) {
            SCOPED_TRACE(piece);
            const std::size_t at = stopOf(input, piece);
            EXPECT_GE(at, expected);
            EXPECT_LT(at, expected + e.size);
        }
    }
}

TEST(MarkupScan, GivesNothingMoreOnceExceeded) {
    MarkupScan scan;
    const std::string input = overLimit("");
    EXPECT_LT(scan.scan(input.data(), input.size()), input.size());
    EXPECT_TRUE(scan.exceeded());
    EXPECT_EQ(scan.scan("<r/>", 4), 0u);
}

}  // namespace
