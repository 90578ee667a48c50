// The attributes of each start tag counted in the bytes a parser is about to
// read, so that an element beyond the limit is refused before libxml2 sees
// it. libxml2 compares every attribute of a start tag with all those before
// it: 200,000 attributes hold a parse for minutes, and nothing calls back
// into the library while it does.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvane::xml {

// The most attributes one element may carry (namespace declarations
// included): far above any real document, low enough that libxml2's check
// of the attributes of one tag takes a few milliseconds.
constexpr int kMaxAttributes = 10000;

// A small lexer over XML markup read piece by piece: text, start and end
// tags, comments, processing instructions, CDATA sections, the document
// type declaration with its internal subset and the markup declarations of
// a DTD. Quoted values are skipped, so an '=' counts only between the
// attributes of a start tag. The encoding is recognised from the first
// bytes as libxml2 does: ASCII-compatible bytes, UTF-16 or UCS-4 in either
// order; EBCDIC is read without a count.
class MarkupScan {
public:
    // How many of the bytes may go on to the parser: all of them, or those
    // before the attribute that goes beyond the limit. Once it has been
    // exceeded nothing more is scanned and 0 is answered.
    std::size_t scan(const char *i_pBytes, std::size_t i_iLength);
    bool exceeded() const { return m_bExceeded; }

private:
    enum class Unit : std::uint8_t { UNKNOWN, BYTE, UTF16LE, UTF16BE, UCS4LE, UCS4BE, NONE };
    enum class State : std::uint8_t {
        TEXT,
        OPEN,       // after '<'
        BANG,       // after "<!"
        BANG_DASH,  // after "<!-"
        COMMENT,
        COMMENT_DASH,  // "-" inside a comment
        COMMENT_END,   // "--" inside a comment
        CDATA_OPEN,    // matching "[CDATA["
        CDATA,
        CDATA_BRACKET,  // "]" inside a CDATA section
        CDATA_END,      // "]]" inside a CDATA section
        PI,
        PI_QUESTION,  // "?" inside a processing instruction
        END_TAG,
        START_TAG,
        START_TAG_QUOTED,
        DECLARATION,  // a markup declaration or the document type declaration
        DECLARATION_QUOTED,
        SUBSET,  // inside the brackets of the document type declaration
    };

    // Where the scan stands between two characters: everything a character
    // is read against.
    struct Cursor {
        State eState = State::TEXT;
        bool bInSubset = false;    // the current markup stands in the internal subset
        std::uint32_t iQuote = 0;  // the quote that closes the value being skipped
        int iMatched = 0;          // characters of "[CDATA[" matched so far
        int iAttributes = 0;       // of the start tag being read
    };

    void settleUnit(const unsigned char *i_pBytes, std::size_t i_iLength);
    // The bytes of an ASCII-compatible encoding, a block of 64 at a time.
    std::size_t scanBytes(const unsigned char *i_pBytes, std::size_t i_iLength);
    // Takes one character (only those below 0x80 matter); false when it is
    // an attribute beyond the limit.
    static bool take(Cursor &io_cursor, std::uint32_t i_iCharacter);

    Unit m_eUnit = Unit::UNKNOWN;
    Cursor m_cursor;
    bool m_bExceeded = false;
    unsigned char m_tabPending[4] = {};  // bytes of a character split between two pieces
    std::size_t m_iPending = 0;
};

}  // namespace orvane::xml
