// The codes a translation left as they were: asked of the library itself,
// with the language, backup languages and dictionaries in force, so that the
// answer is the one every translation of the run gets.
#pragma once

#include "tools/Tool.h"

#include <set>
#include <string>
#include <vector>

namespace orvane::tool {

// Of these codes as written ("@P12"), the ones the library's translation
// leaves as they are. False with the reason when the library cannot be asked.
bool untranslatedTokens(Tool &tool, const std::set<std::string> &i_tokens, std::set<std::string> &o_untranslated,
                        std::string &o_error);

struct UntranslatedCodes {
    std::vector<std::string> ids;  // unit ids, in natural order
    std::size_t uses = 0;          // how many times they occur in the inputs
};
// The codes of the input files (or of i_bytes when i_inputs is empty) that stay untranslated.
UntranslatedCodes untranslatedCodes(Tool &tool, const std::vector<std::string> &i_inputs,
                                    const std::string &i_bytes = std::string());
// The same for each input file on its own, each read once and the library
// asked once, so that a batch can tell them for several combinations.
std::vector<UntranslatedCodes> untranslatedCodesOfEach(Tool &tool, const std::vector<std::string> &i_inputs);
// The codes of several inputs together: the ids of all, their uses added.
UntranslatedCodes combinedCodes(const std::vector<const UntranslatedCodes *> &i_parts);

// A file the library translated, and the translated copy it wrote of it.
struct TranslatedFile {
    std::string path;
    std::string copy;  // empty when there is none to look at
};
// The same for translated files. A file whose copy holds nothing that reads
// as a code had every code translated: it is not read again.
UntranslatedCodes untranslatedCodes(Tool &tool, const std::vector<TranslatedFile> &i_files);
// "3 codes (5 uses) have no translation in fr: P7, P8, T2"
std::string describeUntranslated(const std::string &i_language, const std::string &i_backup,
                                 const UntranslatedCodes &i_codes);
// The first ids, and how many more: "P7, P8, P9, P10, P11 and 3 more".
std::string firstIds(const std::vector<std::string> &i_ids, std::size_t i_shown = 5);

// After a translation whose output may still hold codes: warns about the
// codes of the inputs that have no translation. Nothing is read again when
// the output holds nothing that looks like a code.
void warnUntranslated(Tool &tool, const std::string &i_what, const std::vector<std::string> &i_inputs,
                      bool i_bOutputMayHoldCodes, const std::string &i_bytes = std::string());
// The warning about codes already found.
void warnUntranslated(const Tool &tool, const std::string &i_what, const UntranslatedCodes &i_codes);

}  // namespace orvane::tool
