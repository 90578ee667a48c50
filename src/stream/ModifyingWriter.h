// ModifyingWriter: a copy of a document in which the texts and attribute
// values that the host's records address are replaced, and missing nodes one
// level below an existing element are added. Nothing is translated.
#pragma once

#include "stream/CopyWriter.h"

#include <orvane/Orvane_lib.h>

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

class ModifyingWriter final : public CopyWriter {
public:
    // The records of one run, only read: they stay the caller's and must
    // outlive the writer. The values, when given (one for each record), are
    // used instead of szValue. The index built here answers every look-up.
    ModifyingWriter(int i_iNbModifications, const T_Modification *i_pModifications, const std::string *i_pValues);

    void flushCharacters() override;
    // Also writes the nodes still to be created under the element it ends.
    void endElement(const char *i_szName) override;

private:
    // What the records say about one element path.
    struct Entry {
        int iText = -1;               // first text record for the path
        bool bAttributes = false;     // some attribute record names an attribute of it
        std::vector<int> vCreations;  // records that may create a child of it, in array order
    };
    struct Level {
        std::size_t iParentPathLength;
        const Entry *pEntry;
    };

    void writeStartTag(const char *i_szName, const char **i_pAttributes) override;
    // Leaves the element being ended and writes its end tag.
    void writeElementEnd(const char *i_szName);
    // Writes the nodes still to be created under the element being ended.
    void insertMissing();

    const Entry *entryOf(const std::string &i_sPath) const;
    const Entry *currentEntry() const { return m_vElementStack.empty() ? m_pTopEntry : m_vElementStack.back().pEntry; }
    // Takes the record: its value, and it will create nothing any more.
    void take(int i_iRecord, const char *&o_pValue, std::size_t &o_iLength);
    void valueOf(int i_iRecord, const char *&o_pValue, std::size_t &o_iLength) const;

    std::vector<Level> m_vElementStack;
    std::string m_sElementPath;  // the names of the open elements, root first, joined with "/"
    const T_Modification *m_pModifications;
    const std::string *m_pValues;  // the values, when not those of the records
    // A record may still create its node while its flag is 1; taking it clears it.
    std::vector<char> m_vCreate;

    std::unordered_map<std::string, Entry> m_mElements;  // by element path
    std::unordered_map<std::string, int> m_mAttributes;  // by element path + "/" + attribute name
    const Entry *m_pTopEntry = nullptr;                  // the empty path, outside the root
    std::string m_sKey;                                  // reused look-up key
};
