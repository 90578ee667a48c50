/*
 * Writes an XML document piece by piece to a file, gathering the bytes in a memory block and
 * replacing those that markup does not allow as they stand. A start tag's ">" is held back until
 * the next call shows whether the element has content, so an element closed at once becomes an
 * empty-element tag. The other writers therefore settle that held ">" through emitPending before
 * their own bytes, while attributes go out ahead of it. open must succeed first: without a file
 * the write methods do nothing. close settles the last tag and empties the block.
 */
#include "stream/XmlOutput.h"

#include "frame/Trace.h"
#include "platform/Platform.h"

#include <cstring>

namespace {

// What each byte becomes; null for a byte written as it is. Tab, LF and CR
// in attribute values and CR in text are written as character references,
// so that reading the copy back gives the same values (a parser normalises
// them otherwise).
struct EscapeTable {
    // One entry per byte value, so a lookup needs no range check. Bytes from 0x80 up stay null in
    // both tables, which lets UTF-8 sequences through unchanged.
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

}  // namespace

C_XmlOutput::C_XmlOutput() = default;

// close does nothing when no file is open, so an explicit close beforehand is harmless. The block
// outlives each file and is released only here.
C_XmlOutput::~C_XmlOutput() {
    close();
    delete[] m_pBlock;
}

void C_XmlOutput::flushBlock() {
    if (m_iUsed > 0) std::fwrite(m_pBlock, 1, m_iUsed, m_pFile);
    m_iUsed = 0;
}

bool C_XmlOutput::open(const std::string &i_sFileName) {
    // Opening over an open file finishes the earlier one first, so its buffered bytes reach it and
    // not the new file.
    if (m_pFile != nullptr) {
        trace("Warning: Need to close previous file on open request !");
        close();
    }
    // A parse that stopped early may have left a start tag half-closed.
    m_bPendingClose = false;
    m_bLastIsStartTag = false;
    m_sLastTagName.clear();
    // On failure m_pFile stays null, and that null is what turns the later write calls into
    // no-ops.
    m_pFile = orvane::platform::openTextForWriting(i_sFileName);
    if (m_pFile == nullptr) {
        trace("ERROR: fopen failed !");
        return false;
    }
    // Allocated at the first successful open and reused for later files.
    if (m_pBlock == nullptr) m_pBlock = new char[kBlockSize];
    m_iUsed = 0;
    m_sFileName = i_sFileName;
    return true;
}

bool C_XmlOutput::close() {
    if (m_pFile == nullptr) return true;
    // The order matters: the held ">" goes into the block, the block goes to the file, and only
    // then is the file closed.
    emitPending();
    flushBlock();
    std::fclose(m_pFile);
    m_pFile = nullptr;
    m_sFileName.clear();
    return true;
}

void C_XmlOutput::put(const char *i_szText) { put(i_szText, std::strlen(i_szText)); }

// The count returned covers the caller's bytes only, not a ">" released just before them.
std::size_t C_XmlOutput::writeRaw(const char *i_pBytes, std::size_t i_iLength) {
    if (m_pFile == nullptr) return 0;
    emitPending();
    put(i_pBytes, i_iLength);
    return i_iLength;
}

// Copies runs of ordinary bytes whole and breaks them only where the table has a replacement.
// Answers the length after escaping: "a<b" gives 1 + 4 at the "<", then 1 for the rest, so 6 for
// "a&lt;b".
std::size_t C_XmlOutput::writeEscaped(const char *i_pBytes, std::size_t i_iLength, bool i_bInText) {
    if (m_pFile == nullptr) return 0;
    emitPending();
    const char *const *table = i_bInText ? kEscapes.text : kEscapes.attribute;
    std::size_t written = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < i_iLength; ++i) {
        // The cast keeps bytes above 0x7F from becoming negative indexes where char is signed.
        const char *escape = table[static_cast<unsigned char>(i_pBytes[i])];
        if (escape == nullptr) continue;
        if (i > start) put(i_pBytes + start, i - start);
        std::size_t length = std::strlen(escape);
        put(escape, length);
        written += i - start + length;
        start = i + 1;
    }
    if (i_iLength > start) put(i_pBytes + start, i_iLength - start);
    return written + (i_iLength - start);
}

void C_XmlOutput::writeDeclaration(const char *i_szVersion) {
    if (m_pFile == nullptr) return;
    markOtherContent();
    emitPending();
    // The encoding is fixed, whatever the source document declared; only the version comes from
    // the caller, and null leaves it empty.
    put("<?xml version=\"");
    if (i_szVersion != nullptr) writeEscaped(i_szVersion, std::strlen(i_szVersion), true);
    put("\" encoding=\"UTF-8\"?>\n");
}

void C_XmlOutput::writeDoctype(const char *i_szName, const char *i_szPublicId, const char *i_szSystemId) {
    if (m_pFile == nullptr) return;
    markOtherContent();
    emitPending();
    put("<!DOCTYPE ");
    put(i_szName != nullptr ? i_szName : "");
    // Only an internal subset: no external identifier to name, and an empty
    // SYSTEM "" would point a validating reader at the document itself.
    if (i_szSystemId == nullptr && (i_szPublicId == nullptr || *i_szPublicId == '\0')) {
        // With the name r and no identifiers the result is "<!DOCTYPE r >".
        put(" >\n");
        return;
    }
    if (i_szPublicId == nullptr || *i_szPublicId == '\0') {
        put(" SYSTEM \"");
    } else {
        put(" PUBLIC \"");
        put(i_szPublicId);
        put("\" \"");
    }
    put(i_szSystemId != nullptr ? i_szSystemId : "");
    put("\" >\n");
}

void C_XmlOutput::writeProcessingInstruction(const char *i_szTarget, const char *i_szData) {
    if (m_pFile == nullptr) return;
    markOtherContent();
    emitPending();
    put("<?");
    put(i_szTarget != nullptr ? i_szTarget : "");
    put(" ");
    put(i_szData != nullptr ? i_szData : "");
    put("?>\n");
}

void C_XmlOutput::writeComment(const char *i_szText) {
    if (m_pFile == nullptr) return;
    markOtherContent();
    emitPending();
    put("<!--");
    put(i_szText != nullptr ? i_szText : "");
    put("-->\n");
}

void C_XmlOutput::writeCData(const char *i_pBytes, std::size_t i_iLength) {
    if (m_pFile == nullptr) return;
    markOtherContent();
    emitPending();
    put("<![CDATA[");
    put(i_pBytes, i_iLength);
    put("]]>");
}

void C_XmlOutput::writeWhitespace(const char *i_pBytes, std::size_t i_iLength) {
    if (m_pFile == nullptr) return;
    markOtherContent();
    // Goes through the text table, so a CR in the whitespace survives as a character reference.
    writeEscaped(i_pBytes, i_iLength, true);
}

void C_XmlOutput::beginStartTag(const char *i_szName) {
    if (m_pFile == nullptr) return;
    emitPending();
    put('<');
    put(i_szName);
    // Kept for writeEndTag, which compares it with the name being closed.
    m_sLastTagName = i_szName;
    m_bLastIsStartTag = true;
    m_bPendingClose = true;
}

void C_XmlOutput::writeAttribute(const char *i_szName, const char *i_pValue, std::size_t i_iLength) {
    if (m_pFile == nullptr) return;
    // Still inside the start tag: its ">" stays held back.
    put(' ');
    // The loop below repeats the one of writeEscaped because calling that method would release the
    // held ">" and end the tag before its attributes.
    put(i_szName);
    put("=\"");
    const char *const *table = kEscapes.attribute;
    std::size_t start = 0;
    for (std::size_t i = 0; i < i_iLength; ++i) {
        const char *escape = table[static_cast<unsigned char>(i_pValue[i])];
        if (escape == nullptr) continue;
        if (i > start) put(i_pValue + start, i - start);
        put(escape);
        start = i + 1;
    }
    if (i_iLength > start) put(i_pValue + start, i_iLength - start);
    put('"');
}

void C_XmlOutput::writeEndTag(const char *i_szName) {
    if (m_pFile == nullptr) return;
    // For <a><a></a></a>, the inner end finds its own tag still pending and writes "/>"; the outer
    // end finds nothing pending and writes "</a>".
    if (m_bPendingClose && m_bLastIsStartTag && m_sLastTagName == i_szName) {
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
}
