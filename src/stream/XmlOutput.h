// The byte format that both serializers write: declaration, doctype,
// processing instructions, tags, escapes, CDATA and comments, through the
// library's output writer in the Windows text mode (every LF stored as CR LF).
#pragma once

#include "platform/Output.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

class XmlOutput {
public:
    XmlOutput();
    virtual ~XmlOutput();
    XmlOutput(const XmlOutput &) = delete;
    XmlOutput &operator=(const XmlOutput &) = delete;

    // Writes into the writer, which its caller has made for a target and
    // checks and publishes after close(). False when the writer cannot
    // stage the target. An open output is closed first.
    bool open(orvane::platform::OutputFile &io_file, const orvane::platform::OutputTarget &i_target);
    // The same into a file of its own, published when closed.
    bool open(const std::string &i_sFileName);
    // False when the output did not take every byte written since open, or
    // could not be closed; true, doing nothing, when none is open.
    bool close();
    bool isOpen() const { return m_pFile != nullptr; }

    void writeDeclaration(const char *i_szVersion);
    // The document type declaration; i_sInternalSubset is the text of its
    // internal subset (declarations, comments and processing instructions,
    // each ending with a line feed), empty when it has none.
    void writeDoctype(const char *i_szName, const char *i_szPublicId, const char *i_szSystemId,
                      const std::string &i_sInternalSubset);
    // Outside the root element a line feed follows them, where the parser
    // reports no white space; inside it the document's own is written.
    void writeProcessingInstruction(const char *i_szTarget, const char *i_szData);
    void writeComment(const char *i_szText);
    void writeCData(const char *i_pBytes, std::size_t i_iLength);
    void writeWhitespace(const char *i_pBytes, std::size_t i_iLength);

    // A start tag is written as "<name", its attributes, and a ">" that is
    // held back until the next write: an end tag of the same element right
    // after it turns it into "/>" (the stream cannot step back).
    void beginStartTag(const char *i_szName);
    void writeAttribute(const char *i_szName, const char *i_pValue, std::size_t i_iLength);
    void writeEndTag(const char *i_szName);

    // Anything but a start tag has come since the last start tag (gathered
    // text too, before it is written): the next end tag is a full one.
    void markOtherContent() { m_bLastIsStartTag = false; }
    // Text content with the text escapes.
    void writeText(const char *i_pBytes, std::size_t i_iLength) {
        markOtherContent();
        writeEscaped(i_pBytes, i_iLength, true);
    }

    std::size_t writeEscaped(const char *i_pBytes, std::size_t i_iLength, bool i_bInText);
    std::size_t writeRaw(const char *i_pBytes, std::size_t i_iLength);

    // The bytes with the escapes of text or of an attribute value, appended to io_sText.
    static void appendEscaped(std::string &io_sText, const char *i_pBytes, std::size_t i_iLength, bool i_bInText);
    // An identifier or a literal of a declaration between double quotes, or
    // between apostrophes when it holds a double quote (a literal cannot
    // hold both).
    static void appendLiteral(std::string &io_sText, const char *i_szLiteral);
    // A public identifier between quotes, its white space normalised as every
    // reader does before comparing it: each run of spaces and line ends one
    // space, none at either end. Written as it was read, a line end would
    // grow by a carriage return at each rewrite (the parser keeps one that
    // the file holds in a public identifier, and the file's line ends are
    // the Windows ones).
    static void appendPublicLiteral(std::string &io_sText, const char *i_szPublicId);

private:
    void emitPending() {
        if (m_bPendingClose) {
            m_bPendingClose = false;
            put('>');
        }
    }
    // Every write goes through one block of our own, handed to the writer in
    // large pieces: a call per small piece costs more than the parse.
    void put(const char *i_pBytes, std::size_t i_iLength) {
        if (i_iLength > kBlockSize - m_iUsed) {
            flushBlock();
            if (i_iLength > kBlockSize) {
                if (!m_pFile->write(i_pBytes, i_iLength)) m_bWriteFailed = true;
                return;
            }
        }
        std::memcpy(m_pBlock + m_iUsed, i_pBytes, i_iLength);
        m_iUsed += i_iLength;
    }
    void put(char i_cByte) {
        if (m_iUsed == kBlockSize) flushBlock();
        m_pBlock[m_iUsed++] = i_cByte;
    }
    // Inline, so that the length of a literal is known when compiling.
    void put(const char *i_szText) { put(i_szText, std::strlen(i_szText)); }
    void flushBlock();
    bool lastTagNameIs(const char *i_szName) const;
    // The bytes with the escapes of text or of an attribute value; answers
    // the number of bytes written.
    template <bool InText>
    std::size_t putEscaped(const char *i_pBytes, std::size_t i_iLength);

    static constexpr std::size_t kBlockSize = 1 << 16;
    char *m_pBlock = nullptr;     // kBlockSize bytes while a file is open
    std::size_t m_iUsed = 0;      // bytes of the block not yet handed to the writer
    bool m_bWriteFailed = false;  // the writer refused bytes since open (a full disk)

    orvane::platform::OutputFile *m_pFile = nullptr;
    std::unique_ptr<orvane::platform::OutputFile> m_pOwnFile;  // open(path) writes through it
    // Name of the last start tag written. Names are short: they are kept in
    // a block of their own, a longer one in the string.
    static constexpr std::size_t kShortName = 128;
    char m_szLastTagName[kShortName] = {};
    std::size_t m_iLastTagLength = 0;
    std::string m_sLongTagName;
    bool m_bLastIsStartTag = false;
    bool m_bPendingClose = false;  // the ">" of that start tag is not written yet
    std::size_t m_iDepth = 0;      // elements open in the copy
};
