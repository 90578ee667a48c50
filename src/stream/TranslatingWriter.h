// TranslatingWriter: the translated copy of a document. Texts gathered between
// two markup events and attribute values go through the translator;
// everything else is copied.
#pragma once

#include "stream/CopyWriter.h"

#include <string>

class TranslatingWriter final : public CopyWriter {
public:
    // Writes the translation of what was gathered, if anything was.
    void flushCharacters() override;

private:
    // Attribute values are translated unless the element's name begins with "xsl:".
    void writeStartTag(const char *i_szName, const char **i_pAttributes) override;

    // Reused for every attribute value, so that a run allocates once.
    std::string m_sSource;
};
