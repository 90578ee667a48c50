#include "stream/TranslatingWriter.h"

#include "translation/Translator.h"

#include <cstring>

TranslatingWriter::TranslatingWriter() = default;

TranslatingWriter::~TranslatingWriter() { close(); }

bool TranslatingWriter::open(const std::string &i_sFileName) {
    // Text left by a parse that stopped early belongs to no element of the next copy.
    m_sCharacters.clear();
    return m_output.open(i_sFileName);
}

void TranslatingWriter::writeStartTag(const char *i_szName, const char **i_pAttributes) {
    if (!m_output.isOpen()) return;
    m_output.beginStartTag(i_szName);
    if (i_pAttributes == nullptr) return;
    bool bTranslate = std::strncmp(i_szName, "xsl:", 4) != 0;
    Translator *pManager = bTranslate ? &Translator::getInstance() : nullptr;
    for (const char **pAttribute = i_pAttributes; pAttribute[0] != nullptr; pAttribute += 2) {
        const char *szValue = pAttribute[1] != nullptr ? pAttribute[1] : "";
        const std::size_t iLength = std::strlen(szValue);
        if (pManager == nullptr || pManager->passesAsItIs(szValue, iLength)) {
            m_output.writeAttribute(pAttribute[0], szValue, iLength);
            continue;
        }
        // Translated in place: the value is copied once, into a string reused for every value.
        m_sSource.assign(szValue, iLength);
        pManager->translate(m_sSource, m_sSource);
        m_output.writeAttribute(pAttribute[0], m_sSource.data(), m_sSource.size());
    }
}

void TranslatingWriter::gatherCharacters(const char *i_pBytes, std::size_t i_iLength) {
    m_sCharacters.append(i_pBytes, i_iLength);
    m_output.markOtherContent();
}

void TranslatingWriter::flushCharacters() {
    if (m_sCharacters.empty()) return;
    Translator &manager = Translator::getInstance();
    if (!manager.passesAsItIs(m_sCharacters.data(), m_sCharacters.size()))
        manager.translate(m_sCharacters, m_sCharacters);
    m_output.writeText(m_sCharacters.data(), m_sCharacters.size());
    m_sCharacters.clear();
}
