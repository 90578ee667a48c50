/*
 * Turns markup events into escaped XML bytes, gathers them in one block and hands that to an
 * output file when it fills up and at close. An output must be opened first; without one the write
 * methods do nothing. The ">" of a start tag is held back in m_bPendingClose, and the next write
 * either puts it or, for a matching end tag, replaces it with "/>". A refused write does not
 * interrupt the caller: it is remembered in m_bWriteFailed and reported by close.
 */
#include "stream/XmlOutput.h"

#include "frame/Trace.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// What each byte becomes; null for a byte written as it is. Tab, LF and CR
// in attribute values and CR in text are written as character references,
// so that reading the copy back gives the same values (a parser normalises
// them otherwise).
struct EscapeTable {
    const char *text[256] = {};
    const char *attribute[256] = {};
    EscapeTable() {
        text[static_cast<unsigned char>('<')] = attribute[static_cast<unsigned char>('<')] = "&lt;";
        text[static_cast<unsigned char>('>')] = attribute[static_cast<unsigned char>('>')] = "&gt;";
        text[static_cast<unsigned char>('&')] = attribute[static_cast<unsigned char>('&')] = "&amp;";
        attribute[static_cast<unsigned char>('"')] = "&quot;";
        attribute[static_cast<unsigned char>('\t')] = "&#9;";
        attribute[static_cast<unsigned char>('\n')] = "&#10;";
        attribute[static_cast<unsigned char>('\r')] = text[static_cast<unsigned char>('\r')] = "&#13;";
    }
};

const EscapeTable kEscapes;

#if defined(__SSE2__)
inline __m128i equalTo(__m128i i_block, char i_cByte) { return _mm_cmpeq_epi8(i_block, _mm_set1_epi8(i_cByte)); }
#endif

// Where the next byte to escape is, from i_iFrom on (i_iLength when there
// is none). Most of a document's text escapes nothing: sixteen bytes are
// tested at once where the processor can, each remaining byte on its own.
template <bool InText>
std::size_t nextEscape(const char *i_pBytes, std::size_t i_iFrom, std::size_t i_iLength) {
    std::size_t i = i_iFrom;
#if defined(__SSE2__)
    // The subtraction is unsigned, so i must not exceed i_iLength; putEscaped keeps to this by
    // starting at most one past the last byte found.
    for (; i_iLength - i >= 16; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(i_pBytes + i));
        // These comparisons must name the same bytes as the tables in EscapeTable: one added only
        // there would be missed in a full block of sixteen and found only in the remainder.
        __m128i hit = _mm_or_si128(_mm_or_si128(equalTo(block, '<'), equalTo(block, '>')),
                                   _mm_or_si128(equalTo(block, '&'), equalTo(block, '\r')));
        if (!InText)
            hit = _mm_or_si128(
                hit, _mm_or_si128(equalTo(block, '"'), _mm_or_si128(equalTo(block, '\t'), equalTo(block, '\n'))));
        const int mask = _mm_movemask_epi8(hit);
        // Bit k of the mask stands for byte k of the block, so the lowest set bit is the first
        // hit: a mask of binary 11000 gives i + 3.
        if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    const char *const *table = InText ? kEscapes.text : kEscapes.attribute;
    while (i < i_iLength && table[static_cast<unsigned char>(i_pBytes[i])] == nullptr) ++i;
    return i;
}

}  // namespace

XmlOutput::XmlOutput() = default;

// A file passed to open by its caller must still exist here unless close was called before, since
// m_pFile only points to it. The block is freed last because close still writes from it.
XmlOutput::~XmlOutput() {
    close();
    delete[] m_pBlock;
}

void XmlOutput::flushBlock() {
    if (m_iUsed > 0 && !m_pFile->write(m_pBlock, m_iUsed)) m_bWriteFailed = true;
    // Emptied even after a failure, so that put always finds room for what follows; the loss shows
    // in the answer of close.
    m_iUsed = 0;
}

bool XmlOutput::open(orvane::platform::OutputFile &io_file, const orvane::platform::OutputTarget &i_target) {
    if (m_pFile != nullptr) {
        trace("Warning: Need to close previous file on open request !");
        close();
    }
    // A parse that stopped early may have left a start tag half-closed.
    m_bPendingClose = false;
    m_bLastIsStartTag = false;
    m_iDepth = 0;
    m_iLastTagLength = 0;
    m_sLongTagName.clear();
    // On failure m_pFile stays null, which turns the later writes into no-ops.
    if (!io_file.open(i_target)) {
        trace("ERROR: fopen failed !");
        return false;
    }
    m_pFile = &io_file;
    // The block is allocated at the first open and kept for the next ones.
    if (m_pBlock == nullptr) m_pBlock = new char[kBlockSize];
    m_iUsed = 0;
    m_bWriteFailed = false;
    return true;
}

bool XmlOutput::open(const std::string &i_sFileName) {
    auto pFile = std::make_unique<orvane::platform::OutputFile>(orvane::platform::LineEnds::TEXT_MODE);
    if (!open(*pFile, orvane::platform::inspectOutput(i_sFileName))) return false;
    // Handed over only after open has succeeded. That call closes a previous output and resets
    // m_pOwnFile with it, so a file stored there earlier would be committed and destroyed in place
    // of the previous one.
    m_pOwnFile = std::move(pFile);
    return true;
}

bool XmlOutput::close() {
    if (m_pFile == nullptr) return true;
    // The held-back ">" goes into the block before the block is flushed, and both need m_pFile
    // still set.
    emitPending();
    flushBlock();
    // The writer hands its last bytes over as it closes: that can fail too.
    bool bClosed = m_pFile->finish();
    m_pFile = nullptr;
    if (m_pOwnFile) {
        // commit is reached only when no write failed and finish succeeded. For a caller's file
        // nothing is committed here: the caller has the returned answer to go by.
        bClosed = !m_bWriteFailed && bClosed && m_pOwnFile->commit();
        m_pOwnFile.reset();
    }
    return bClosed && !m_bWriteFailed;
}

// Needs no markOtherContent: emitPending clears m_bPendingClose, and that alone makes the next end
// tag a full one. The count returned is what was asked for, not proof that the file took it.
std::size_t XmlOutput::writeRaw(const char *i_pBytes, std::size_t i_iLength) {
    if (m_pFile == nullptr) return 0;
    emitPending();
    put(i_pBytes, i_iLength);
    return i_iLength;
}

std::size_t XmlOutput::writeEscaped(const char *i_pBytes, std::size_t i_iLength, bool i_bInText) {
    if (m_pFile == nullptr) return 0;
    emitPending();
    return i_bInText ? putEscaped<true>(i_pBytes, i_iLength) : putEscaped<false>(i_pBytes, i_iLength);
}

// Copies the runs between escapes in one piece each. For "a<b" in text, the first hit is at 1: "a"
// and "&lt;" are put, written becomes 1 + 4 = 5 and start 2; no hit follows, so "b" is put and the
// answer is 6.
template <bool InText>
std::size_t XmlOutput::putEscaped(const char *i_pBytes, std::size_t i_iLength) {
    const char *const *table = InText ? kEscapes.text : kEscapes.attribute;
    std::size_t written = 0;
    std::size_t start = 0;
    for (std::size_t i = nextEscape<InText>(i_pBytes, 0, i_iLength); i < i_iLength;
         i = nextEscape<InText>(i_pBytes, start, i_iLength)) {
        if (i > start) put(i_pBytes + start, i - start);
        const char *escape = table[static_cast<unsigned char>(i_pBytes[i])];
        std::size_t length = std::strlen(escape);
        put(escape, length);
        written += i - start + length;
        start = i + 1;
    }
    if (i_iLength > start) put(i_pBytes + start, i_iLength - start);
    return written + (i_iLength - start);
}

void XmlOutput::writeDeclaration(const char *i_szVersion) {
    if (m_pFile == nullptr) return;
    markOtherContent();
    emitPending();
    put("<?xml version=\"");
    if (i_szVersion != nullptr) writeEscaped(i_szVersion, std::strlen(i_szVersion), true);
    // The encoding is fixed and nothing here converts bytes, so callers must pass UTF-8.
    put("\" encoding=\"UTF-8\"?>\n");
}

// Works on a string alone, with the same tables as putEscaped, and so needs no open output.
void XmlOutput::appendEscaped(std::string &io_sText, const char *i_pBytes, std::size_t i_iLength, bool i_bInText) {
    const char *const *table = i_bInText ? kEscapes.text : kEscapes.attribute;
    for (std::size_t i = 0; i < i_iLength; ++i) {
        const char *escape = table[static_cast<unsigned char>(i_pBytes[i])];
        if (escape != nullptr) io_sText += escape;
        else io_sText += i_pBytes[i];
    }
}

void XmlOutput::appendLiteral(std::string &io_sText, const char *i_szLiteral) {
    const char *szLiteral = i_szLiteral != nullptr ? i_szLiteral : "";
    const char cQuote = std::strchr(szLiteral, '"') != nullptr ? '\'' : '"';
    io_sText += cQuote;
    io_sText += szLiteral;
    io_sText += cQuote;
}

void XmlOutput::appendPublicLiteral(std::string &io_sText, const char *i_szPublicId) {
    std::string sNormalised;
    bool bSpace = false;
    for (const char *p = i_szPublicId != nullptr ? i_szPublicId : ""; *p != '\0'; ++p) {
        if (*p == ' ' || *p == '\r' || *p == '\n') {
            // A space is only noted here and written before the next other byte. Leading ones are
            // dropped because sNormalised is still empty, trailing ones because no byte follows: "
            // A \r\n B " becomes "A B".
            bSpace = !sNormalised.empty();
            continue;
        }
        if (bSpace) sNormalised += ' ';
        bSpace = false;
        sNormalised += *p;
    }
    appendLiteral(io_sText, sNormalised.c_str());
}

void XmlOutput::writeDoctype(const char *i_szName, const char *i_szPublicId, const char *i_szSystemId,
                             const std::string &i_sInternalSubset) {
    if (m_pFile == nullptr) return;
    markOtherContent();
    emitPending();
    std::string text = "<!DOCTYPE ";
    text += i_szName != nullptr ? i_szName : "";
    // An empty public identifier counts as none.
    const bool bPublic = i_szPublicId != nullptr && *i_szPublicId != '\0';
    // Only an internal subset: no external identifier to name, and an empty
    // SYSTEM "" would point a validating reader at the document itself.
    if (bPublic || i_szSystemId != nullptr) {
        text += bPublic ? " PUBLIC " : " SYSTEM ";
        if (bPublic) {
            appendPublicLiteral(text, i_szPublicId);
            text += ' ';
        }
        appendLiteral(text, i_szSystemId);
    }
    // The subset is inserted unescaped, as it is markup itself. With the name r, the system
    // identifier r.dtd and no subset, the result is <!DOCTYPE r SYSTEM "r.dtd" > and a line feed.
    if (i_sInternalSubset.empty()) {
        text += " >\n";
    } else {
        text += " [\n";
        text += i_sInternalSubset;
        text += "]>\n";
    }
    put(text.data(), text.size());
}

void XmlOutput::writeProcessingInstruction(const char *i_szTarget, const char *i_szData) {
    if (m_pFile == nullptr) return;
    markOtherContent();
    emitPending();
    put("<?");
    put(i_szTarget != nullptr ? i_szTarget : "");
    put(" ");
    put(i_szData != nullptr ? i_szData : "");
    put(m_iDepth == 0 ? "?>\n" : "?>");
}

void XmlOutput::writeComment(const char *i_szText) {
    if (m_pFile == nullptr) return;
    markOtherContent();
    emitPending();
    put("<!--");
    put(i_szText != nullptr ? i_szText : "");
    put(m_iDepth == 0 ? "-->\n" : "-->");
}

// The bytes go out unescaped, since a reference inside a CDATA section would be read as plain
// characters. An empty section is written too, and keeps its element from becoming an
// empty-element tag.
void XmlOutput::writeCData(const char *i_pBytes, std::size_t i_iLength) {
    if (m_pFile == nullptr) return;
    markOtherContent();
    emitPending();
    put("<![CDATA[");
    put(i_pBytes, i_iLength);
    put("]]>");
}

void XmlOutput::writeWhitespace(const char *i_pBytes, std::size_t i_iLength) {
    if (m_pFile == nullptr) return;
    markOtherContent();
    // writeEscaped puts the held-back ">" first, even for a length of 0.
    writeEscaped(i_pBytes, i_iLength, true);
}

void XmlOutput::beginStartTag(const char *i_szName) {
    if (m_pFile == nullptr) return;
    // Closes the parent's start tag if it is still waiting, before this element's "<".
    emitPending();
    put('<');
    const std::size_t length = std::strlen(i_szName);
    put(i_szName, length);
    m_iLastTagLength = length;
    // Copied without a closing NUL, so the name is valid only together with m_iLastTagLength.
    // Names of up to 127 bytes go here, longer ones into the string.
    if (length < kShortName) std::memcpy(m_szLastTagName, i_szName, length);
    else m_sLongTagName.assign(i_szName, length);
    m_bLastIsStartTag = true;
    m_bPendingClose = true;
    ++m_iDepth;
}

// Must follow beginStartTag or another attribute directly: nothing here checks that the tag is
// still unclosed, and after any other write the bytes would land in the content.
void XmlOutput::writeAttribute(const char *i_szName, const char *i_pValue, std::size_t i_iLength) {
    if (m_pFile == nullptr) return;
    // Still inside the start tag: its ">" stays held back.
    put(' ');
    put(i_szName);
    put("=\"");
    putEscaped<false>(i_pValue, i_iLength);
    put('"');
}

bool XmlOutput::lastTagNameIs(const char *i_szName) const {
    const char *last = m_iLastTagLength < kShortName ? m_szLastTagName : m_sLongTagName.data();
    // The second test rejects longer names: after "ab", the name "abc" agrees on two bytes but has
    // "c" where the NUL should be. A shorter name already differs at its NUL, so nothing is read
    // beyond it.
    return std::strncmp(last, i_szName, m_iLastTagLength) == 0 && i_szName[m_iLastTagLength] == '\0';
}

void XmlOutput::writeEndTag(const char *i_szName) {
    if (m_pFile == nullptr) return;
    // Both flags are needed: text that is gathered but not yet written clears m_bLastIsStartTag
    // while the ">" is still pending.
    if (m_bPendingClose && m_bLastIsStartTag && lastTagNameIs(i_szName)) {
        // Nothing since this element's own start tag: an empty-element tag.
        m_bPendingClose = false;
        put("/>");
    } else {
        emitPending();
        put("</");
        put(i_szName);
        put('>');
    }
    m_bLastIsStartTag = false;
    // The guard keeps an unmatched end tag from wrapping the unsigned depth, which would stop the
    // line feeds written at depth 0.
    if (m_iDepth > 0) --m_iDepth;
}
