// An XLIFF dictionary as the command sees it: its languages and its units,
// read with libxml2 as the lexicon companion reads them (XLIFF 1.2
// trans-units, XLIFF 2.x units; a unit counts for the target language of its
// file), plus libxml2's first error when the file does not parse.
#pragma once

#include <string>
#include <vector>

namespace orvane::tool {

struct DictionaryUnit {
    std::string id;
    std::string language;  // the target language of its file, as written
    std::string source;    // the text of the source (all segments)
    std::string target;    // the text of the target, empty without one
    bool hasTarget = false;
};

struct Dictionary {
    std::string path;
    std::string version;                 // the xliff element's version attribute
    std::string sourceLanguage;          // srcLang, or the first file's source-language
    std::vector<std::string> languages;  // the target languages it declares, in order, without repeats
    std::vector<DictionaryUnit> units;
};

// Reads the whole dictionary. False with the reason: the file cannot be
// read, libxml2's first error with line and column, or the root element is
// not xliff. i_shown names the file in the reason (its path when empty).
bool readDictionary(const std::string &i_path, Dictionary &o_dictionary, std::string &o_why,
                    const std::string &i_shown = std::string());
// The target languages a dictionary declares, read in one streaming pass
// that skips the units; empty when it declares none or cannot be read.
std::vector<std::string> declaredLanguages(const std::string &i_path);
// A dictionary declaring i_dictionaryLanguage serves i_language when both
// are the same without regard to case, or the dictionary's is a regional
// variant of it: a de-DE dictionary serves de.
bool servesLanguage(const std::string &i_dictionaryLanguage, const std::string &i_language);

}  // namespace orvane::tool
