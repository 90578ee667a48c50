// The units of an XLIFF 1.2 or 2.x file, read with libxml2.
#pragma once

#include <string>
#include <vector>

namespace lexicon {

struct XliffUnit {
    std::string language;  // target language of the unit's file, as the file names it
    std::string id;
    std::string text;  // the target, or the source when the unit has no target
};

// False when the file cannot be read, is not well-formed or is no XLIFF
// document. Nothing is fetched: no network, no external DTD or entity.
bool readXliff(const std::string &path, std::vector<XliffUnit> &units);

}  // namespace lexicon
