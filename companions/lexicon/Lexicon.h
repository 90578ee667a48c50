// lexiconLib: translation codes replaced by the texts of XLIFF dictionaries.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace lexicon {

// One language's units: id (the code without its '@') to text.
using Units = std::unordered_map<std::string, std::string>;

class Lexicon {
public:
    static Lexicon &instance();

    // Loads root/name.extension for the language (when empty: the target
    // language the file declares, else the current language). With replace, the file's units take the place of
    // every unit known for that language; otherwise they are added, a unit of
    // the new file replacing one of the same id. False for a file that cannot
    // be read or is no XLIFF document.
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
    void rebuildChain();
    const std::string *find(const std::string &id) const;

    std::unordered_map<std::string, Units> m_languages;  // by lower-case language
    std::string m_language;
    std::vector<std::string> m_backups;
    std::vector<const Units *> m_chain;  // the current language, then the backups that have units
    std::string m_key;                   // reused look-up key: no allocation per code
};

// Lower-case ASCII, the form languages are compared in.
std::string normalLanguage(const std::string &language);

}  // namespace lexicon
