#include "xml/MarkupScan.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvane::xml {
namespace {

constexpr char kCdataOpening[] = "[CDATA[";
constexpr int kCdataOpeningLength = 7;
constexpr unsigned kBlock = 64;

bool isQuote(std::uint32_t i_iCharacter) { return i_iCharacter == '"' || i_iCharacter == '\''; }

// Where a byte stands in a block of at most 64, one bit a byte.
inline std::uint64_t where(const unsigned char *i_pBytes, unsigned i_iLength, unsigned char i_cByte) {
#if defined(__SSE2__)
    // Sixteen bytes a comparison where the processor can.
    if (i_iLength == kBlock) {
        const __m128i wanted = _mm_set1_epi8(static_cast<char>(i_cByte));
        std::uint64_t bits = 0;
        for (unsigned k = 0; k < kBlock / 16; ++k) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(i_pBytes + 16 * k));
            const int found = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted));
            bits |= std::uint64_t(static_cast<std::uint16_t>(found)) << (16 * k);
        }
        return bits;
    }
#endif
    std::uint64_t bits = 0;
    for (unsigned i = 0; i < i_iLength; ++i) bits |= std::uint64_t(i_pBytes[i] == i_cByte) << i;
    return bits;
}

// The characters that end text, tags and values, in one block. Those of the
// rest of the markup are looked for only when the scan stands in it.
struct Classes {
    Classes(const unsigned char *i_pBytes, unsigned i_iLength)
        : less(where(i_pBytes, i_iLength, '<')), greater(where(i_pBytes, i_iLength, '>')),
          equals(where(i_pBytes, i_iLength, '=')), quote(where(i_pBytes, i_iLength, '"')),
          apostrophe(where(i_pBytes, i_iLength, '\'')) {}
    std::uint64_t less, greater, equals, quote, apostrophe;
};

// The lowest i_iCount bits set.
std::uint64_t lowBits(unsigned i_iCount) {
    return i_iCount >= kBlock ? ~std::uint64_t(0) : (std::uint64_t(1) << i_iCount) - 1;
}

}  // namespace

void MarkupScan::settleUnit(const unsigned char *i_pBytes, std::size_t i_iLength) {
    auto startsWith = [&](const char *i_szPrefix, std::size_t i_iSize) {
        return i_iLength >= i_iSize && std::memcmp(i_pBytes, i_szPrefix, i_iSize) == 0;
    };
    if (startsWith("\x00\x00\x00\x3C", 4) || startsWith("\x00\x00\xFE\xFF", 4)) m_eUnit = Unit::UCS4BE;
    else if (startsWith("\x3C\x00\x00\x00", 4) || startsWith("\xFF\xFE\x00\x00", 4)) m_eUnit = Unit::UCS4LE;
    else if (startsWith("\xFE\xFF", 2) || startsWith("\x00\x3C\x00\x3F", 4)) m_eUnit = Unit::UTF16BE;
    else if (startsWith("\xFF\xFE", 2) || startsWith("\x3C\x00\x3F\x00", 4)) m_eUnit = Unit::UTF16LE;
    else if (startsWith("\x4C\x6F\xA7\x94", 4)) m_eUnit = Unit::NONE;
    else m_eUnit = Unit::BYTE;
}

// Inline: the byte path keeps the cursor in registers through it.
inline bool MarkupScan::take(Cursor &io_cursor, std::uint32_t c) {
    State &state = io_cursor.eState;
    // The state after a comment, a processing instruction or a declaration.
    const State resume = io_cursor.bInSubset ? State::SUBSET : State::TEXT;
    // A character that ends a state and begins the next is read again in it.
    for (;;) {
        switch (state) {
        case State::TEXT:
            if (c == '<') state = State::OPEN;
            return true;
        case State::OPEN:
            if (c == '!') state = State::BANG;
            else if (c == '?') state = State::PI;
            else if (io_cursor.bInSubset) state = State::SUBSET;
            else if (c == '/') state = State::END_TAG;
            else {
                state = State::START_TAG;
                io_cursor.iAttributes = 0;
                continue;
            }
            return true;
        case State::BANG:
            if (c == '-') state = State::BANG_DASH;
            else if (c == '[' && !io_cursor.bInSubset) {
                state = State::CDATA_OPEN;
                io_cursor.iMatched = 1;
            } else {
                state = State::DECLARATION;
                continue;
            }
            return true;
        case State::BANG_DASH:
            state = c == '-' ? State::COMMENT : State::DECLARATION;
            return true;
        case State::COMMENT:
            if (c == '-') state = State::COMMENT_DASH;
            return true;
        case State::COMMENT_DASH:
            state = c == '-' ? State::COMMENT_END : State::COMMENT;
            return true;
        case State::COMMENT_END:
            if (c == '>') state = resume;
            else if (c != '-') state = State::COMMENT;
            return true;
        case State::CDATA_OPEN:
            if (c == static_cast<unsigned char>(kCdataOpening[io_cursor.iMatched])) {
                if (++io_cursor.iMatched == kCdataOpeningLength) state = State::CDATA;
                return true;
            }
            // "<![" and something else: a conditional section of a DTD.
            state = State::DECLARATION;
            continue;
        case State::CDATA:
            if (c == ']') state = State::CDATA_BRACKET;
            return true;
        case State::CDATA_BRACKET:
            state = c == ']' ? State::CDATA_END : State::CDATA;
            return true;
        case State::CDATA_END:
            if (c == '>') state = State::TEXT;
            else if (c != ']') state = State::CDATA;
            return true;
        case State::PI:
            if (c == '?') state = State::PI_QUESTION;
            return true;
        case State::PI_QUESTION:
            if (c == '>') state = resume;
            else if (c != '?') state = State::PI;
            return true;
        case State::END_TAG:
            if (c == '>') state = State::TEXT;
            return true;
        case State::START_TAG:
            if (isQuote(c)) {
                io_cursor.iQuote = c;
                state = State::START_TAG_QUOTED;
            } else if (c == '=') {
                if (++io_cursor.iAttributes > kMaxAttributes) return false;
            } else if (c == '>') {
                state = State::TEXT;
            }
            return true;
        case State::START_TAG_QUOTED:
            if (c == io_cursor.iQuote) state = State::START_TAG;
            return true;
        case State::DECLARATION:
            if (isQuote(c)) {
                io_cursor.iQuote = c;
                state = State::DECLARATION_QUOTED;
            } else if (c == '[' && !io_cursor.bInSubset) {
                io_cursor.bInSubset = true;
                state = State::SUBSET;
            } else if (c == '>') {
                state = resume;
            }
            return true;
        case State::DECLARATION_QUOTED:
            if (c == io_cursor.iQuote) state = State::DECLARATION;
            return true;
        case State::SUBSET:
            if (c == '<') state = State::OPEN;
            else if (c == ']') {
                // The end of the subset: the declaration itself ends at its '>'.
                io_cursor.bInSubset = false;
                state = State::DECLARATION;
            }
            return true;
        }
        return true;
    }
}

std::size_t MarkupScan::scanBytes(const unsigned char *i_pBytes, std::size_t i_iLength) {
    // The cursor in a local, so that it stays in registers through the loop.
    Cursor cursor = m_cursor;
    for (std::size_t base = 0; base < i_iLength; base += kBlock) {
        const unsigned length = i_iLength - base < kBlock ? static_cast<unsigned>(i_iLength - base) : kBlock;
        const unsigned char *block = i_pBytes + base;
        const Classes classes(block, length);
        unsigned at = 0;
        for (;;) {
            // Text, tags and values first, without a call: they are most of
            // a document, and a dense one changes between them every few bytes.
            if (cursor.eState == State::TEXT) {
                const std::uint64_t stops = classes.less & ~lowBits(at);
                if (stops == 0) break;
                at = static_cast<unsigned>(__builtin_ctzll(stops)) + 1;
                cursor.eState = State::OPEN;
                if (at == length || cursor.bInSubset) continue;
                // What follows the '<', read as take() reads it after one.
                const unsigned char c = block[at];
                if (c == '/') {
                    // An end tag, skipped at once to its '>'.
                    const std::uint64_t closing = classes.greater & ~lowBits(at + 1);
                    if (closing == 0) {
                        cursor.eState = State::END_TAG;
                        break;
                    }
                    cursor.eState = State::TEXT;
                    at = static_cast<unsigned>(__builtin_ctzll(closing)) + 1;
                } else if (c != '!' && c != '?') {
                    cursor.eState = State::START_TAG;
                    cursor.iAttributes = 0;
                }
                continue;
            }
            if (cursor.eState == State::START_TAG) {
                const std::uint64_t stops = (classes.quote | classes.apostrophe | classes.greater) & ~lowBits(at);
                const unsigned next = stops != 0 ? static_cast<unsigned>(__builtin_ctzll(stops)) : length;
                // The '=' up to there, bit by bit: a tag has few attributes
                // between two quotes, and the processor may have no
                // population count.
                for (std::uint64_t equals = classes.equals & ~lowBits(at) & lowBits(next); equals != 0;
                     equals &= equals - 1) {
                    if (++cursor.iAttributes > kMaxAttributes) {
                        // The bytes stop at the '=' that goes beyond the limit.
                        m_bExceeded = true;
                        return base + static_cast<unsigned>(__builtin_ctzll(equals));
                    }
                }
                if (stops == 0) break;
                const unsigned char c = block[next];
                if (c == '>') {
                    cursor.eState = State::TEXT;
                    at = next + 1;
                    continue;
                }
                // A value, skipped at once to its closing quote, most often
                // in the same block.
                const std::uint64_t closing = (c == '"' ? classes.quote : classes.apostrophe) & ~lowBits(next + 1);
                if (closing == 0) {
                    cursor.iQuote = c;
                    cursor.eState = State::START_TAG_QUOTED;
                    break;
                }
                at = static_cast<unsigned>(__builtin_ctzll(closing)) + 1;
                continue;
            }
            if (cursor.eState == State::START_TAG_QUOTED || cursor.eState == State::END_TAG) {
                const bool bQuoted = cursor.eState == State::START_TAG_QUOTED;
                std::uint64_t stops = !bQuoted               ? classes.greater
                                      : cursor.iQuote == '"' ? classes.quote
                                                             : classes.apostrophe;
                stops &= ~lowBits(at);
                if (stops == 0) break;
                cursor.eState = bQuoted ? State::START_TAG : State::TEXT;
                at = static_cast<unsigned>(__builtin_ctzll(stops)) + 1;
                continue;
            }
            // The rest of the markup: comments, processing instructions,
            // CDATA sections, declarations; and the first characters of
            // some markup, where the next one decides.
            std::uint64_t stops;
            switch (cursor.eState) {
            case State::DECLARATION_QUOTED:
                stops = cursor.iQuote == '"' ? classes.quote : classes.apostrophe;
                break;
            case State::COMMENT:
                stops = where(block, length, '-');
                break;
            case State::PI:
                stops = where(block, length, '?');
                break;
            case State::CDATA:
                stops = where(block, length, ']');
                break;
            case State::DECLARATION:
                stops = classes.quote | classes.apostrophe | classes.greater | where(block, length, '[');
                break;
            case State::SUBSET:
                stops = classes.less | where(block, length, ']');
                break;
            default:
                stops = ~std::uint64_t(0);
                break;
            }
            stops &= ~lowBits(at) & lowBits(length);
            if (stops == 0) break;
            const unsigned next = static_cast<unsigned>(__builtin_ctzll(stops));
            if (!take(cursor, block[next])) {
                m_bExceeded = true;
                return base + next;
            }
            at = next + 1;
        }
    }
    m_cursor = cursor;
    return i_iLength;
}

std::size_t MarkupScan::scan(const char *i_pBytes, std::size_t i_iLength) {
    if (m_bExceeded) return 0;
    const auto *bytes = reinterpret_cast<const unsigned char *>(i_pBytes);
    if (m_eUnit == Unit::UNKNOWN && i_iLength > 0) settleUnit(bytes, i_iLength);
    if (m_eUnit == Unit::NONE) return i_iLength;
    if (m_eUnit == Unit::BYTE) return scanBytes(bytes, i_iLength);
    const std::size_t size = m_eUnit == Unit::UTF16LE || m_eUnit == Unit::UTF16BE ? 2 : 4;
    const bool bigEndian = m_eUnit == Unit::UTF16BE || m_eUnit == Unit::UCS4BE;
    // Where the character under way starts: 0 also when it began in an
    // earlier piece, whose bytes went to the parser already.
    std::size_t start = 0;
    for (std::size_t i = 0; i < i_iLength; ++i) {
        if (m_iPending == 0) start = i;
        m_tabPending[m_iPending++] = bytes[i];
        if (m_iPending < size) continue;
        std::uint32_t character = 0;
        for (std::size_t k = 0; k < size; ++k) {
            const std::size_t at = bigEndian ? k : size - 1 - k;
            character = (character << 8) | m_tabPending[at];
        }
        m_iPending = 0;
        if (!take(m_cursor, character)) {
            m_bExceeded = true;
            return start;
        }
    }
    return i_iLength;
}

}  // namespace orvane::xml
