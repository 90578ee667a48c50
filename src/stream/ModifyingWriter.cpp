/*
 * Indexes the host's records by path once, then substitutes their values while the copy is
 * streamed. The constructor fills both maps and nothing is inserted afterwards, so each open level
 * can hold a pointer to its entry. A start tag extends the current path, looks up its entry and
 * replaces the attribute values that records address; a flush replaces text. The end of an element
 * adds what is still missing before its end tag goes out. The flags in m_vCreate tie these steps
 * together: a record used for a replacement no longer creates a node.
 */
#include "stream/ModifyingWriter.h"

#include <cstring>

namespace {

// The host may fill a field to its last byte without a NUL.
std::string fieldText(const char *i_pField, std::size_t i_iSize) {
    return std::string(i_pField, strnlen(i_pField, i_iSize));
}

}  // namespace

ModifyingWriter::ModifyingWriter(int i_iNbModifications, const T_Modification *i_pModifications,
                                 const std::string *i_pValues)
    : m_pModifications(i_pModifications), m_pValues(i_pValues) {
    // A null array or a negative count means no records; cast to size_t, a negative count would
    // ask resize for a huge vector.
    const int iNbModifications = i_pModifications != nullptr && i_iNbModifications > 0 ? i_iNbModifications : 0;
    m_vCreate.resize(static_cast<std::size_t>(iNbModifications));
    for (int i = 0; i < iNbModifications; ++i) {
        const T_Modification &record = m_pModifications[i];
        m_vCreate[static_cast<std::size_t>(i)] = record.bCreateIfMissing;
        std::string sPath = fieldText(record.szPath, sizeof record.szPath);
        std::size_t iLast = sPath.rfind('/');
        if (record.cKind == MODIFICATION_TEXT) {
            // For the text path "a/b/c", the entry of "a/b/c" takes the record as its text, unless
            // an earlier record has it, and the entry of "a/b" lists it as a possible creation.
            Entry &entry = m_mElements[sPath];
            if (entry.iText < 0) entry.iText = i;
            // Creation: an element named by the last component, under the rest.
            if (iLast != std::string::npos && iLast + 1 < sPath.size())
                m_mElements[sPath.substr(0, iLast)].vCreations.push_back(i);
        } else if (record.cKind == MODIFICATION_ATTRIBUTE) {
            if (iLast == std::string::npos) continue;  // names no attribute of any element
            // For "a/b/id", the entry of "a/b" is flagged, so that elements without the flag skip
            // the attribute look-up, and the entry of "a" lists the creation of b with its id.
            // "a/id" has no second slash: it can replace a value but creates nothing.
            m_mElements[sPath.substr(0, iLast)].bAttributes = true;
            m_mAttributes.emplace(sPath, i);  // the first record of a path keeps it
            // Creation: an element carrying the attribute, under the path two components up.
            std::size_t iChild = iLast == 0 ? std::string::npos : sPath.rfind('/', iLast - 1);
            if (iChild != std::string::npos) m_mElements[sPath.substr(0, iChild)].vCreations.push_back(i);
        }
    }
    // Looked up after the loop, because the empty path has an entry only if some record led to
    // one.
    m_pTopEntry = entryOf(std::string());
}

const ModifyingWriter::Entry *ModifyingWriter::entryOf(const std::string &i_sPath) const {
    if (m_mElements.empty()) return nullptr;
    auto found = m_mElements.find(i_sPath);
    return found == m_mElements.end() ? nullptr : &found->second;
}

void ModifyingWriter::valueOf(int i_iRecord, const char *&o_pValue, std::size_t &o_iLength) const {
    if (m_pValues != nullptr) {
        o_pValue = m_pValues[i_iRecord].data();
        o_iLength = m_pValues[i_iRecord].size();
        return;
    }
    const T_Modification &record = m_pModifications[i_iRecord];
    o_pValue = record.szValue;
    o_iLength = strnlen(record.szValue, sizeof record.szValue);
}

void ModifyingWriter::take(int i_iRecord, const char *&o_pValue, std::size_t &o_iLength) {
    // The flag counts for the whole run, not for one parent: with "a/b/c" and two b elements, a c
    // found in the first also stops the creation in the second. Later c elements still get the
    // value, since replacing does not look at the flag.
    m_vCreate[static_cast<std::size_t>(i_iRecord)] = 0;
    valueOf(i_iRecord, o_pValue, o_iLength);
}

void ModifyingWriter::writeStartTag(const char *i_szName, const char **i_pAttributes) {
    if (!isOpen()) return;
    beginStartTag(i_szName);
    // Kept before the name is added, so that the end tag can cut the path back: "a/b" with a
    // stored length of 1 becomes "a" again.
    std::size_t iParentLength = m_sElementPath.size();
    if (!m_sElementPath.empty() || !m_vElementStack.empty()) m_sElementPath += '/';
    m_sElementPath += i_szName;
    const Entry *pEntry = entryOf(m_sElementPath);
    // Pushed even when no record names the path: the null entry keeps the stack in step with the
    // open elements and keeps currentEntry() from answering the parent's entry.
    m_vElementStack.push_back(Level{iParentLength, pEntry});
    if (i_pAttributes == nullptr) return;
    for (const char **pAttribute = i_pAttributes; pAttribute[0] != nullptr; pAttribute += 2) {
        const char *pValue = pAttribute[1] != nullptr ? pAttribute[1] : "";
        std::size_t iLength = std::strlen(pValue);
        if (pEntry != nullptr && pEntry->bAttributes) {
            m_sKey.assign(m_sElementPath).append(1, '/').append(pAttribute[0]);
            auto found = m_mAttributes.find(m_sKey);
            if (found != m_mAttributes.end()) take(found->second, pValue, iLength);
        }
        writeAttribute(pAttribute[0], pValue, iLength);
    }
}

void ModifyingWriter::flushCharacters() {
    const Entry *pEntry = currentEntry();
    if (pEntry != nullptr && pEntry->iText >= 0) {
        // The record's value stands for the element's own text, at every
        // flush point inside it, even where no text was gathered.
        const char *pValue = nullptr;
        std::size_t iLength = 0;
        take(pEntry->iText, pValue, iLength);
        writeText(pValue, iLength);
        // The replaced text must go, or a later flush, perhaps the parent's, would write it after
        // all.
        m_sCharacters.clear();
        return;
    }
    if (m_sCharacters.empty()) return;
    writeText(m_sCharacters.data(), m_sCharacters.size());
    m_sCharacters.clear();
}

void ModifyingWriter::endElement(const char *i_szName) {
    // Both calls need the ending element still on top of the stack: the flush to find its text
    // record, the insertion to find its creations and path. Only writeElementEnd pops it.
    flushCharacters();
    insertMissing();
    writeElementEnd(i_szName);
}

void ModifyingWriter::writeElementEnd(const char *i_szName) {
    if (!m_vElementStack.empty()) {
        m_sElementPath.resize(m_vElementStack.back().iParentPathLength);
        m_vElementStack.pop_back();
    }
    writeEndTag(i_szName);
}

void ModifyingWriter::insertMissing() {
    if (m_vElementStack.empty()) return;
    const Entry *pEntry = m_vElementStack.back().pEntry;
    if (pEntry == nullptr || pEntry->vCreations.empty()) return;
    const std::size_t iPrefix = m_sElementPath.size() + 1;  // the path and its "/"
    for (int iRecord : pEntry->vCreations) {
        const T_Modification &record = m_pModifications[iRecord];
        // The flag holds the host's bCreateIfMissing as given, so a value other than 1 creates
        // nothing.
        if (m_vCreate[static_cast<std::size_t>(iRecord)] != 1) continue;
        std::string sRest = fieldText(record.szPath, sizeof record.szPath).substr(iPrefix);
        const char *pValue = nullptr;
        std::size_t iLength = 0;
        valueOf(iRecord, pValue, iLength);
        // Copied to gain a terminating NUL, which szValue may lack and which the attribute array
        // below needs.
        std::string sValue(pValue, iLength);
        if (record.cKind == MODIFICATION_ATTRIBUTE) {
            // Inside "a/b" the prefix is 4 long, so the record "a/b/c/id" leaves "c/id": child c,
            // attribute id.
            std::size_t iSlash = sRest.find('/');
            std::string sChild = sRest.substr(0, iSlash);
            std::string sAttribute = sRest.substr(iSlash + 1);
            const char *attributes[] = {sAttribute.c_str(), sValue.c_str(), nullptr};
            writeStartTag(sChild.c_str(), attributes);
            // Not endElement(), which would also flush text and create further nodes inside the
            // new element.
            writeElementEnd(sChild.c_str());
        } else {
            writeStartTag(sRest.c_str(), nullptr);
            // A created text element always gets a full end tag, even empty.
            markOtherContent();
            writeText(sValue.data(), sValue.size());
            writeElementEnd(sRest.c_str());
        }
        m_vCreate[static_cast<std::size_t>(iRecord)] = 0;
    }
}
