// CopyWriter: the copy of a document that a rewrite writes from the events of
// a SAX parse, in the byte format of XmlOutput. Text is gathered between two
// markup events; how it is written at the next flush point, which value each
// attribute gets and what an element's end adds belong to each copy.
#pragma once

#include "stream/XmlOutput.h"

#include <cstddef>
#include <string>

class CopyWriter : public XmlOutput {
public:
    // Text as the parser hands it over (UTF-8), kept until the next flush point.
    void gatherCharacters(const char *i_pBytes, std::size_t i_iLength) {
        m_sCharacters.append(i_pBytes, i_iLength);
        markOtherContent();
    }
    // Writes what stands for the text gathered since the last flush point.
    virtual void flushCharacters() = 0;

    // The start tag of an element, with the attribute list of the parser
    // (name and value alternating, ended by a null entry) or null.
    void startElement(const char *i_szName, const char **i_pAttributes) {
        flushCharacters();
        writeStartTag(i_szName, i_pAttributes);
    }
    // The end of an element: what was gathered inside it, then its end tag.
    virtual void endElement(const char *i_szName) {
        flushCharacters();
        writeEndTag(i_szName);
    }

protected:
    virtual void writeStartTag(const char *i_szName, const char **i_pAttributes) = 0;

    std::string m_sCharacters;  // gathered since the last flush point
};
