#include "stream/TranslatingWriter.h"

#include "translation/Translator.h"

#include <cstring>

void TranslatingWriter::writeStartTag(const char *i_szName, const char **i_pAttributes) {
    if (!isOpen()) return;
    beginStartTag(i_szName);
    if (i_pAttributes == nullptr) return;
    bool bTranslate = std::strncmp(i_szName, "xsl:", 4) != 0;
    Translator *pManager = bTranslate ? &Translator::getInstance() : nullptr;
    for (const char **pAttribute = i_pAttributes; pAttribute[0] != nullptr; pAttribute += 2) {
        const char *szValue = pAttribute[1] != nullptr ? pAttribute[1] : "";
        const std::size_t iLength = std::strlen(szValue);
        if (pManager == nullptr || pManager->passesAsItIs(szValue, iLength)) {
            writeAttribute(pAttribute[0], szValue, iLength);
            continue;
        }
        // Translated in place: the value is copied once, into a string reused for every value.
        m_sSource.assign(szValue, iLength);
        pManager->translate(m_sSource, m_sSource);
        writeAttribute(pAttribute[0], m_sSource.data(), m_sSource.size());
    }
}

void TranslatingWriter::flushCharacters() {
    if (m_sCharacters.empty()) return;
    Translator &manager = Translator::getInstance();
    if (!manager.passesAsItIs(m_sCharacters.data(), m_sCharacters.size()))
        manager.translate(m_sCharacters, m_sCharacters);
    writeText(m_sCharacters.data(), m_sCharacters.size());
    m_sCharacters.clear();
}
