// TranslatingWriter: the translated copy of a document. Texts gathered between
// two markup events and attribute values go through the translator;
// everything else is copied.
#pragma once

#include "stream/CopyWriter.h"

#include <cstddef>
#include <string>
#include <vector>

class TranslatingWriter final : public CopyWriter {
public:
    // Writes the translation of what was gathered, if anything was.
    void flushCharacters() override;
    void endElement(const char *i_szName) override;

private:
    // Attribute values are translated unless the element's name begins with
    // "xsl:". In a stylesheet, the translation of an attribute of a literal
    // result element is written with its braces doubled
    // (translation/StylesheetText.h).
    void writeStartTag(const char *i_szName, const char **i_pAttributes) override;

    // Takes the element's namespace declarations; whether it is a literal
    // result element of a stylesheet. The root settles whether the document
    // is a stylesheet at all: a data file is never looked at again.
    bool enterElement(const char *i_szName, const char **i_pAttributes);
    bool isXsltPrefix(const std::string &i_sPrefix) const;

    enum class Kind { UNKNOWN, DATA, STYLESHEET };
    Kind m_eKind = Kind::UNKNOWN;
    // The prefixes that the open elements of a stylesheet declare, the
    // innermost last ("" for the default namespace), and how many each
    // element found when it opened.
    struct Binding {
        std::string sPrefix;
        bool bXslt;
    };
    std::vector<Binding> m_vBindings;
    std::vector<std::size_t> m_vOpened;

    // Reused for every attribute value, so that a run allocates once.
    std::string m_sSource;
};
