// lexiconLib: translation codes replaced by the texts of XLIFF dictionaries.
#pragma once

#include "UnitTable.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lexicon {

class Lexicon {
public:
    static Lexicon &instance();

    // Loads root/name.extension for the language (when empty: the target
    // language the file declares, else the current language). With replace,
    // the file's units take the place of every unit known for that language;
    // otherwise they are added, a unit of the new file replacing one of the
    // same id. False for a file that cannot be read or is no XLIFF document;
    // the units known before are then kept as they were.
    bool addDictionary(const std::string &root, const std::string &name, const std::string &extension,
                       const std::string &language, bool replace);
    void setLanguage(const std::string &language);
    // Languages separated by commas, semicolons or blanks, in priority order.
    void setBackupLanguages(const std::string &list);
    // Writes the translation of source into output (size bytes, NUL included),
    // never cutting a UTF-8 character. Unknown codes stay as they are, or
    // become empty with dropUnknown. False when the output had to be cut.
    bool translate(const char *source, char *output, int size, bool dropUnknown);

private:
    Lexicon() = default;
    void updateChain();
    bool find(std::string_view id, std::string_view &text) const;

    std::unordered_map<std::string, UnitTable> m_languages;  // by normal form of the language
    std::string m_language;
    std::vector<std::string> m_backups;
    // The tables searched for a code, best first: the current language and
    // the languages serving it, then each backup language and its own.
    std::vector<const UnitTable *> m_chain;
    std::size_t m_longestId = 0;  // of the units of the chain
    bool m_chainStale = true;
};

}  // namespace lexicon
