// TranslatingWriter: the translated copy of a document, written from the events
// of a SAX parse. Texts gathered between two markup events and attribute
// values go through the translation manager; everything else is copied.
#pragma once

#include "stream/XmlOutput.h"

#include <cstddef>
#include <string>

class TranslatingWriter {
public:
    // Inline: every SAX event asks for it.
    static TranslatingWriter &getInstance() {
        static TranslatingWriter writer;
        return writer;
    }

    bool open(const std::string &i_sFileName);
    bool close() { return m_output.close(); }

    void writeDeclaration(const char *i_szVersion) { m_output.writeDeclaration(i_szVersion); }
    void writeDoctype(const char *i_szName, const char *i_szPublicId, const char *i_szSystemId) {
        m_output.writeDoctype(i_szName, i_szPublicId, i_szSystemId);
    }
    void writeProcessingInstruction(const char *i_szTarget, const char *i_szData) {
        m_output.writeProcessingInstruction(i_szTarget, i_szData);
    }
    // Attribute values are translated unless the element's name begins with "xsl:".
    void writeStartTag(const char *i_szName, const char **i_pAttributes);
    void gatherCharacters(const char *i_pBytes, std::size_t i_iLength);
    // Writes the translation of what was gathered, if anything was.
    void flushCharacters();
    void writeWhitespace(const char *i_pBytes, std::size_t i_iLength) { m_output.writeWhitespace(i_pBytes, i_iLength); }
    void writeCData(const char *i_pBytes, std::size_t i_iLength) { m_output.writeCData(i_pBytes, i_iLength); }
    void writeComment(const char *i_szText) { m_output.writeComment(i_szText); }
    void writeEndTag(const char *i_szName) { m_output.writeEndTag(i_szName); }

    virtual ~TranslatingWriter();
    TranslatingWriter(const TranslatingWriter &) = delete;
    TranslatingWriter &operator=(const TranslatingWriter &) = delete;

private:
    TranslatingWriter();

    XmlOutput m_output;
    std::string m_sCharacters;  // gathered since the last flush, UTF-8
    // Reused for every translation, so that a run allocates once.
    std::string m_sSource;
};
