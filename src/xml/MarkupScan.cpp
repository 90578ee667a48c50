#include "xml/MarkupScan.h"

#include <cstring>

namespace orvane::xml {
namespace {

constexpr char kCdataOpening[] = "[CDATA[";
constexpr int kCdataOpeningLength = 7;

bool isQuote(std::uint32_t i_iCharacter) { return i_iCharacter == '"' || i_iCharacter == '\''; }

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

std::size_t MarkupScan::scan(const char *i_pBytes, std::size_t i_iLength) {
    if (m_bExceeded) return 0;
    const auto *bytes = reinterpret_cast<const unsigned char *>(i_pBytes);
    if (m_eUnit == Unit::UNKNOWN && i_iLength > 0) settleUnit(bytes, i_iLength);
    if (m_eUnit == Unit::NONE) return i_iLength;
    if (m_eUnit == Unit::BYTE) {
        for (std::size_t i = 0; i < i_iLength; ++i) {
            // Text is most of a document: its run up to the next tag is skipped at once.
            if (m_eState == State::TEXT) {
                const void *open = std::memchr(bytes + i, '<', i_iLength - i);
                if (open == nullptr) return i_iLength;
                i = static_cast<std::size_t>(static_cast<const unsigned char *>(open) - bytes);
            }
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
