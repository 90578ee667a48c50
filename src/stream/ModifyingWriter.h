// ModifyingWriter: a copy of a document in which the texts and attribute
// values that the host's records address are replaced, and missing nodes one
// level below an existing element are added. Nothing is translated.
#pragma once

#include "stream/XmlOutput.h"

#include <orvane/Orvane_lib.h>

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

class ModifyingWriter {
public:
    // Inline: every SAX event asks for it.
    static ModifyingWriter &getInstance() {
        static ModifyingWriter modifier;
        return modifier;
    }

    bool open(const std::string &i_sFileName);
    bool close() { return m_output.close(); }

    // The records of the next parse, only read: the create flags that the
    // parse clears are io_pCreate, one every i_iCreateStride bytes, and the
    // values, when given, come from i_pValues instead of szValue. The index
    // built here answers every look-up of the run.
    void setModifications(int i_iNbModifications, const T_Modification *i_pModifications, char *io_pCreate,
                          std::size_t i_iCreateStride, const std::string *i_pValues);

    void writeDeclaration(const char *i_szVersion) { m_output.writeDeclaration(i_szVersion); }
    void writeDoctype(const char *i_szName, const char *i_szPublicId, const char *i_szSystemId) {
        m_output.writeDoctype(i_szName, i_szPublicId, i_szSystemId);
    }
    void writeProcessingInstruction(const char *i_szTarget, const char *i_szData) {
        m_output.writeProcessingInstruction(i_szTarget, i_szData);
    }
    void writeStartTag(const char *i_szName, const char **i_pAttributes);
    void gatherCharacters(const char *i_pBytes, std::size_t i_iLength);
    void flushCharacters();
    void writeWhitespace(const char *i_pBytes, std::size_t i_iLength) { m_output.writeWhitespace(i_pBytes, i_iLength); }
    void writeCData(const char *i_pBytes, std::size_t i_iLength) { m_output.writeCData(i_pBytes, i_iLength); }
    void writeComment(const char *i_szText) { m_output.writeComment(i_szText); }
    void writeEndTag(const char *i_szName);
    // Writes the nodes still to be created under the element being closed.
    void insertMissing();

    virtual ~ModifyingWriter();
    ModifyingWriter(const ModifyingWriter &) = delete;
    ModifyingWriter &operator=(const ModifyingWriter &) = delete;

private:
    ModifyingWriter();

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

    const Entry *entryOf(const std::string &i_sPath) const;
    const Entry *currentEntry() const { return m_vElementStack.empty() ? m_pTopEntry : m_vElementStack.back().pEntry; }
    // Takes the record: its value, and it will create nothing any more.
    void take(int i_iRecord, const char *&o_pValue, std::size_t &o_iLength);
    void valueOf(int i_iRecord, const char *&o_pValue, std::size_t &o_iLength) const;
    char &createFlag(int i_iRecord) const { return m_pCreate[static_cast<std::size_t>(i_iRecord) * m_iCreateStride]; }

    XmlOutput m_output;
    std::string m_sCharacters;
    std::vector<Level> m_vElementStack;
    std::string m_sElementPath;  // the names of the open elements, root first, joined with "/"
    const T_Modification *m_pModifications = nullptr;
    int m_iNbModifications = 0;
    char *m_pCreate = nullptr;               // the create flag of record 0
    std::size_t m_iCreateStride = 0;         // bytes from one record's flag to the next
    const std::string *m_pValues = nullptr;  // the values, when not those of the records

    std::unordered_map<std::string, Entry> m_mElements;  // by element path
    std::unordered_map<std::string, int> m_mAttributes;  // by element path + "/" + attribute name
    const Entry *m_pTopEntry = nullptr;                  // the empty path, outside the root
    std::string m_sKey;                                  // reused look-up key
};
