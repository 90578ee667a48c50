#include "Lexicon.h"

#include "Languages.h"
#include "Xliff.h"

#include <orvane/Orvane_companions.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

namespace lexicon {
namespace {

// A letter that opens a code with a unit id; the backslash of the list opens
// only "@\\c", the line feed, which is read before any code.
inline bool isCodeLetter(char c) { return c != '\\' && orvane::isTranslationCodeLetter(c); }
inline bool isIdentifier(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '-';
}
inline bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Output of at most `room` bytes that is cut only between UTF-8 characters.
class Output {
public:
    Output(char *buffer, std::size_t room) : m_buffer(buffer), m_room(room) {}
    bool full() const { return m_cut; }
    void append(const char *bytes, std::size_t length) {
        if (m_cut) return;
        if (length > m_room - m_used) {
            length = m_room - m_used;
            // Back off to the lead byte of the character that does not fit.
            for (int back = 0; back < 3 && length > 0 && isContinuation(static_cast<unsigned char>(bytes[length]));
                 ++back)
                --length;
            m_cut = true;
        }
        std::memcpy(m_buffer + m_used, bytes, length);
        m_used += length;
    }
    void finish() { m_buffer[m_used] = '\0'; }

private:
    char *m_buffer;
    std::size_t m_room;
    std::size_t m_used = 0;
    bool m_cut = false;
};

void addLanguage(std::vector<std::string> &list, const std::string &language) {
    if (!language.empty()) list.push_back(language);
}

}  // namespace

Lexicon &Lexicon::instance() {
    static Lexicon lexicon;
    return lexicon;
}

bool Lexicon::addDictionary(const std::string &root, const std::string &name, const std::string &extension,
                            const std::string &language, bool replace) {
    std::string path = root;
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    if (!extension.empty()) path += '.' + extension;

    // The file is read whole into tables of its own, one per language: a file
    // that turns out broken halfway leaves the known units untouched.
    const std::string given = normalLanguage(language);
    std::map<std::string, UnitList> read;
    if (!given.empty()) read[given];  // a language given is known even when its file holds no unit
    std::string lastDeclared;
    UnitList *list = nullptr;
    const bool wellRead = readXliff(path, [&](const std::string &declared, std::string_view id, std::string_view text) {
        if (list == nullptr || lastDeclared != declared) {
            // The language given wins; else the file's own; else the current one.
            list = &read[!given.empty() ? given : normalLanguage(declared.empty() ? m_language : declared)];
            lastDeclared = declared;
        }
        list->add(id, text);
    });
    if (!wellRead) return false;

    // Every allocation first, then the moves that cannot fail: short of
    // memory, every language stays as it was.
    std::vector<std::pair<UnitTable *, UnitTable>> moves;
    moves.reserve(read.size());
    for (auto &[readLanguage, units] : read) {
        UnitTable &known = m_languages[readLanguage];
        moves.emplace_back(&known, UnitTable(std::move(units)));
        if (!replace) known.reserveFor(moves.back().second);
    }
    for (auto &[known, table] : moves) {
        if (replace) *known = std::move(table);
        else known->absorb(std::move(table));
    }
    m_chainStale = true;
    return true;
}

void Lexicon::setLanguage(const std::string &language) {
    m_language = normalLanguage(language);
    m_chainStale = true;
}

void Lexicon::setBackupLanguages(const std::string &list) {
    std::vector<std::string> backups;
    std::string language;
    for (char c : list) {
        if (c == ',' || c == ';' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            addLanguage(backups, normalLanguage(language));
            language.clear();
        } else {
            language += c;
        }
    }
    addLanguage(backups, normalLanguage(language));
    m_backups = std::move(backups);
    m_chainStale = true;
}

void Lexicon::updateChain() {
    if (!m_chainStale) return;
    std::vector<std::string> known;
    known.reserve(m_languages.size());
    for (const auto &entry : m_languages) known.push_back(entry.first);
    std::vector<std::string> wanted;
    addLanguage(wanted, m_language);
    wanted.insert(wanted.end(), m_backups.begin(), m_backups.end());
    std::vector<const UnitTable *> chain;
    for (const std::string &language : wanted) {
        for (const std::string &serving : servingLanguages(language, known)) {
            const UnitTable *table = &m_languages.find(serving)->second;  // element addresses survive rehashing
            if (std::find(chain.begin(), chain.end(), table) == chain.end()) chain.push_back(table);
        }
    }
    std::size_t longestId = 0;
    for (const UnitTable *table : chain) longestId = std::max(longestId, table->longestId());
    m_chain = std::move(chain);
    m_longestId = longestId;
    m_chainStale = false;
}

bool Lexicon::find(std::string_view id, std::string_view &text) const {
    // A code longer than every id cannot be one, however many of its
    // trailing dots are tried off: no hashing of its whole length each time.
    if (id.size() > m_longestId) return false;
    for (const UnitTable *units : m_chain)
        if (units->find(id, text)) return true;
    return false;
}

bool Lexicon::translate(const char *source, char *output, int size, bool dropUnknown) {
    if (output == nullptr || size <= 0) return false;
    updateChain();
    Output out(output, static_cast<std::size_t>(size) - 1);
    if (source == nullptr) {
        out.finish();
        return true;
    }
    const char *p = source;
    while (*p != '\0' && !out.full()) {
        const char *at = std::strchr(p, '@');
        if (at == nullptr) {
            out.append(p, std::strlen(p));
            break;
        }
        out.append(p, static_cast<std::size_t>(at - p));
        p = at;
        if (at[1] == '\\' && at[2] == 'c') {
            out.append("\n", 1);
            p = at + 3;
            continue;
        }
        const char *end = at + 1;
        if (isCodeLetter(*end)) {
            ++end;
            while (isIdentifier(*end)) ++end;
        }
        if (end - at < 3) {  // "@" without a letter and an identifier is plain text
            out.append(at, 1);
            p = at + 1;
            continue;
        }
        // The longest id that a dictionary knows; a trailing '.' or '-' that
        // belongs to the sentence ("see @P12.") is tried off as well.
        const char *idEnd = end;
        std::string_view text;
        bool known = false;
        while (true) {
            known = find(std::string_view(at + 1, static_cast<std::size_t>(idEnd - at - 1)), text);
            if (known || idEnd - at <= 2 || (idEnd[-1] != '.' && idEnd[-1] != '-')) break;
            --idEnd;
        }
        if (known) {
            out.append(text.data(), text.size());
            p = idEnd;
        } else if (dropUnknown) {
            p = idEnd;  // the sentence's own '.' or '-' stays
        } else {
            out.append(at, static_cast<std::size_t>(end - at));
            p = end;
        }
    }
    out.finish();
    return !out.full();
}

}  // namespace lexicon

// ---- the translation library's functions ---------------------------------------

#define LEXICON_EXPORT extern "C" __attribute__((visibility("default")))

LEXICON_EXPORT int LX_API_translateBufferUTF8(const char *i_szSource, char *o_szBuffer, int i_iSize, int i_iOption) {
    try {
        return lexicon::Lexicon::instance().translate(i_szSource, o_szBuffer, i_iSize, i_iOption != 0) ? 1 : 0;
    } catch (...) {
        if (o_szBuffer != nullptr && i_iSize > 0) o_szBuffer[0] = '\0';
        return 0;
    }
}

LEXICON_EXPORT int LX_API_it_SetLanguageID(const char *i_szLanguageId) {
    try {
        lexicon::Lexicon::instance().setLanguage(i_szLanguageId != nullptr ? i_szLanguageId : "");
        return i_szLanguageId != nullptr ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

LEXICON_EXPORT int LX_API_it_SetBackupLanguages(const char *i_szBackupLanguages) {
    try {
        lexicon::Lexicon::instance().setBackupLanguages(i_szBackupLanguages != nullptr ? i_szBackupLanguages : "");
        return i_szBackupLanguages != nullptr ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

LEXICON_EXPORT int LX_API_addDicoMapEx(const char *i_szRoot, const char *i_szName, const char *i_szExtension,
                                       const char *i_szLanguage, bool i_bOption) {
    if (i_szName == nullptr || *i_szName == '\0') return 0;
    try {
        return lexicon::Lexicon::instance().addDictionary(i_szRoot != nullptr ? i_szRoot : "", i_szName,
                                                          i_szExtension != nullptr ? i_szExtension : "",
                                                          i_szLanguage != nullptr ? i_szLanguage : "", i_bOption)
                   ? 1
                   : 0;
    } catch (...) {
        return 0;
    }
}
