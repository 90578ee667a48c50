/*
 * Writes a document's copy with its texts and attribute values translated, and tracks namespace
 * prefixes to tell a stylesheet's XSLT markup from its literal result elements. A start tag goes
 * through enterElement first, which records the prefixes it declares; the root settles m_eKind,
 * and for a data file the tracking ends there. endElement drops those prefixes again, so start and
 * end events must come in pairs. Gathered text waits in m_sCharacters until flushCharacters
 * translates and writes it.
 */
#include "stream/TranslatingWriter.h"

#include "translation/StylesheetText.h"
#include "translation/Translator.h"

#include <cstring>

namespace {

// The parser hands qualified names over as written: the prefix is what
// stands before the colon.
std::string prefixOf(const char *i_szName) {
    const char *colon = std::strchr(i_szName, ':');
    return colon != nullptr ? std::string(i_szName, static_cast<std::size_t>(colon - i_szName)) : std::string();
}

const char *localNameOf(const char *i_szName) {
    const char *colon = std::strchr(i_szName, ':');
    return colon != nullptr ? colon + 1 : i_szName;
}

// "xmlns" declares the default namespace, "xmlns:p" the prefix p.
bool isNamespaceDeclaration(const char *i_szName) {
    return std::strncmp(i_szName, "xmlns", 5) == 0 && (i_szName[5] == '\0' || i_szName[5] == ':');
}

}  // namespace

// Searches from the innermost declaration outwards, so that a redeclared prefix hides the outer
// one: with x bound to XSLT on the root and to another namespace on a child, the answer inside the
// child is false. An undeclared prefix gives false too.
bool TranslatingWriter::isXsltPrefix(const std::string &i_sPrefix) const {
    for (auto binding = m_vBindings.rbegin(); binding != m_vBindings.rend(); ++binding)
        if (binding->sPrefix == i_sPrefix) return binding->bXslt;
    return false;
}

bool TranslatingWriter::enterElement(const char *i_szName, const char **i_pAttributes) {
    if (m_eKind == Kind::DATA) return false;
    // Counted before this element's own declarations are added, so that endElement can cut the
    // list back to this size.
    m_vOpened.push_back(m_vBindings.size());
    for (const char **pAttribute = i_pAttributes; pAttribute != nullptr && pAttribute[0] != nullptr; pAttribute += 2) {
        if (!isNamespaceDeclaration(pAttribute[0])) continue;
        const char *prefix = pAttribute[0][5] == ':' ? pAttribute[0] + 6 : "";
        const char *value = pAttribute[1] != nullptr ? pAttribute[1] : "";
        m_vBindings.push_back({prefix, std::strcmp(value, orvane::kXsltNamespace) == 0});
    }
    // Asked only once the attributes are read, because a tag may use a prefix that it declares
    // itself.
    const bool bXsltElement = isXsltPrefix(prefixOf(i_szName));
    if (m_eKind == Kind::UNKNOWN) {
        bool bStylesheet = bXsltElement && orvane::isStylesheetRootName(localNameOf(i_szName));
        for (const char **pAttribute = i_pAttributes; !bStylesheet && pAttribute != nullptr && pAttribute[0] != nullptr;
             pAttribute += 2) {
            const std::string prefix = prefixOf(pAttribute[0]);
            // A root that is a literal result element makes a stylesheet by its version attribute
            // in the XSLT namespace. An unprefixed attribute is in no namespace, whatever the
            // default one is, so an empty prefix never counts.
            bStylesheet = !prefix.empty() && std::strcmp(localNameOf(pAttribute[0]), "version") == 0 &&
                          !isNamespaceDeclaration(pAttribute[0]) && isXsltPrefix(prefix);
        }
        m_eKind = bStylesheet ? Kind::STYLESHEET : Kind::DATA;
        if (m_eKind == Kind::DATA) {
            m_vBindings.clear();
            m_vOpened.clear();
            return false;
        }
    }
    return !bXsltElement;
}

void TranslatingWriter::writeStartTag(const char *i_szName, const char **i_pAttributes) {
    const bool bLiteralResult = enterElement(i_szName, i_pAttributes);
    // Tested after enterElement, not before: endElement takes an entry off m_vOpened whether or
    // not an output is open.
    if (!isOpen()) return;
    beginStartTag(i_szName);
    if (i_pAttributes == nullptr) return;
    bool bTranslate = std::strncmp(i_szName, "xsl:", 4) != 0;
    Translator *pManager = bTranslate ? &Translator::getInstance() : nullptr;
    for (const char **pAttribute = i_pAttributes; pAttribute[0] != nullptr; pAttribute += 2) {
        const char *szValue = pAttribute[1] != nullptr ? pAttribute[1] : "";
        const std::size_t iLength = std::strlen(szValue);
        // A value that passes is written with its braces as they stand; only a translated one can
        // have them doubled below.
        if (pManager == nullptr || pManager->passesAsItIs(szValue, iLength)) {
            writeAttribute(pAttribute[0], szValue, iLength);
            continue;
        }
        // Translated in place: the value is copied once, into a string reused for every value.
        m_sSource.assign(szValue, iLength);
        pManager->translate(m_sSource, m_sSource);
        // An attribute in the XSLT namespace, or a declaration, is no template.
        if (bLiteralResult && !isNamespaceDeclaration(pAttribute[0])) {
            const std::string prefix = prefixOf(pAttribute[0]);
            if (prefix.empty() || !isXsltPrefix(prefix)) orvane::doubleBraces(m_sSource);
        }
        writeAttribute(pAttribute[0], m_sSource.data(), m_sSource.size());
    }
}

void TranslatingWriter::endElement(const char *i_szName) {
    CopyWriter::endElement(i_szName);
    if (m_vOpened.empty()) return;
    // With two declarations on the root and one on its child, m_vOpened holds 0 and 2: the child's
    // end cuts the list from three to two.
    m_vBindings.resize(m_vOpened.back());
    m_vOpened.pop_back();
}

void TranslatingWriter::flushCharacters() {
    if (m_sCharacters.empty()) return;
    Translator &manager = Translator::getInstance();
    if (!manager.passesAsItIs(m_sCharacters.data(), m_sCharacters.size()))
        manager.translate(m_sCharacters, m_sCharacters);
    writeText(m_sCharacters.data(), m_sCharacters.size());
    m_sCharacters.clear();
}
