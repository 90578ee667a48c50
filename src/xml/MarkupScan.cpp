#include "xml/MarkupScan.h"

#include <cstring>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvane::xml {
namespace {

constexpr char kCdataOpening[] = "[CDATA[";
constexpr int kCdataOpeningLength = 7;

bool isQuote(std::uint32_t i_iCharacter) { return i_iCharacter == '"' || i_iCharacter == '\''; }

// The bytes a start tag's scan stops at: quotes, '=' and '>'.
struct TagBytes {
    bool stops[256] = {};
    TagBytes() {
        for (unsigned char c : {'"', '\'', '=', '>'}) stops[c] = true;
    }
};
const TagBytes kTagBytes;

}  // namespace

std::size_t MarkupScan::nextOfInterest(const unsigned char *i_pBytes, std::size_t i_iFrom,
                                       std::size_t i_iLength) const {
    // Most of a document is text, values and names: the runs that no state
    // changes on are skipped at once.
    auto until = [&](unsigned char i_cByte) {
        const void *found = std::memchr(i_pBytes + i_iFrom, i_cByte, i_iLength - i_iFrom);
        return found != nullptr ? static_cast<std::size_t>(static_cast<const unsigned char *>(found) - i_pBytes)
                                : i_iLength;
    };
    switch (m_eState) {
    case State::TEXT:
        return until('<');
    case State::START_TAG_QUOTED:
    case State::DECLARATION_QUOTED:
        return until(static_cast<unsigned char>(m_iQuote));
    case State::END_TAG:
        return until('>');
    case State::COMMENT:
        return until('-');
    case State::PI:
        return until('?');
    case State::CDATA:
        return until(']');
    case State::START_TAG: {
        std::size_t i = i_iFrom;
#if defined(__SSE2__)
        // Sixteen bytes at a time where the processor can: names and blanks
        // are most of a tag.
        const __m128i quote = _mm_set1_epi8('"'), apostrophe = _mm_set1_epi8('\''), equals = _mm_set1_epi8('='),
                      close = _mm_set1_epi8('>');
        for (; i_iLength - i >= 16; i += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(i_pBytes + i));
            const __m128i hit =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, apostrophe)),
                             _mm_or_si128(_mm_cmpeq_epi8(block, equals), _mm_cmpeq_epi8(block, close)));
            const int mask = _mm_movemask_epi8(hit);
            if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        }
#endif
        while (i < i_iLength && !kTagBytes.stops[i_pBytes[i]]) ++i;
        return i;
    }
    default:
        return i_iFrom;
    }
}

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

std::size_t MarkupScan::scan(const char *i_pBytes, std::size_t i_iLength) {
    if (m_bExceeded) return 0;
    const auto *bytes = reinterpret_cast<const unsigned char *>(i_pBytes);
    if (m_eUnit == Unit::UNKNOWN && i_iLength > 0) settleUnit(bytes, i_iLength);
    if (m_eUnit == Unit::NONE) return i_iLength;
    if (m_eUnit == Unit::BYTE) {
        for (std::size_t i = 0; i < i_iLength; ++i) {
            i = nextOfInterest(bytes, i, i_iLength);
            if (i == i_iLength) return i_iLength;
            if (!take(bytes[i])) return i;
        }
        return i_iLength;
    }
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
        if (!take(character)) return start;
    }
    return i_iLength;
}

bool MarkupScan::take(std::uint32_t c) {
    switch (m_eState) {
    case State::TEXT:
        if (c == '<') m_eState = State::OPEN;
        return true;
    case State::OPEN:
        if (c == '!') m_eState = State::BANG;
        else if (c == '?') m_eState = State::PI;
        else if (m_bInSubset) m_eState = State::SUBSET;
        else if (c == '/') m_eState = State::END_TAG;
        else {
            m_eState = State::START_TAG;
            m_iAttributes = 0;
            return take(c);
        }
        return true;
    case State::BANG:
        if (c == '-') m_eState = State::BANG_DASH;
        else if (c == '[' && !m_bInSubset) {
            m_eState = State::CDATA_OPEN;
            m_iMatched = 1;
        } else {
            m_eState = State::DECLARATION;
            return take(c);
        }
        return true;
    case State::BANG_DASH:
        m_eState = c == '-' ? State::COMMENT : State::DECLARATION;
        return true;
    case State::COMMENT:
        if (c == '-') m_eState = State::COMMENT_DASH;
        return true;
    case State::COMMENT_DASH:
        m_eState = c == '-' ? State::COMMENT_END : State::COMMENT;
        return true;
    case State::COMMENT_END:
        if (c == '>') m_eState = resume();
        else if (c != '-') m_eState = State::COMMENT;
        return true;
    case State::CDATA_OPEN:
        if (c == static_cast<unsigned char>(kCdataOpening[m_iMatched])) {
            if (++m_iMatched == kCdataOpeningLength) m_eState = State::CDATA;
            return true;
        }
        // "<![" and something else: a conditional section of a DTD.
        m_eState = State::DECLARATION;
        return take(c);
    case State::CDATA:
        if (c == ']') m_eState = State::CDATA_BRACKET;
        return true;
    case State::CDATA_BRACKET:
        m_eState = c == ']' ? State::CDATA_END : State::CDATA;
        return true;
    case State::CDATA_END:
        if (c == '>') m_eState = State::TEXT;
        else if (c != ']') m_eState = State::CDATA;
        return true;
    case State::PI:
        if (c == '?') m_eState = State::PI_QUESTION;
        return true;
    case State::PI_QUESTION:
        if (c == '>') m_eState = resume();
        else if (c != '?') m_eState = State::PI;
        return true;
    case State::END_TAG:
        if (c == '>') m_eState = State::TEXT;
        return true;
    case State::START_TAG:
        if (isQuote(c)) {
            m_iQuote = c;
            m_eState = State::START_TAG_QUOTED;
        } else if (c == '=') {
            if (++m_iAttributes > kMaxAttributes) {
                m_bExceeded = true;
                return false;
            }
        } else if (c == '>') {
            m_eState = State::TEXT;
        }
        return true;
    case State::START_TAG_QUOTED:
        if (c == m_iQuote) m_eState = State::START_TAG;
        return true;
    case State::DECLARATION:
        if (isQuote(c)) {
            m_iQuote = c;
            m_eState = State::DECLARATION_QUOTED;
        } else if (c == '[' && !m_bInSubset) {
            m_bInSubset = true;
            m_eState = State::SUBSET;
        } else if (c == '>') {
            m_eState = resume();
        }
        return true;
    case State::DECLARATION_QUOTED:
        if (c == m_iQuote) m_eState = State::DECLARATION;
        return true;
    case State::SUBSET:
        if (c == '<') m_eState = State::OPEN;
        else if (c == ']') {
            // The end of the subset: the declaration itself ends at its '>'.
            m_bInSubset = false;
            m_eState = State::DECLARATION;
        }
        return true;
    }
    return true;
}

}  // namespace orvane::xml
