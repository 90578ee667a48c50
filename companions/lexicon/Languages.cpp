#include "Languages.h"

#include <algorithm>

namespace lexicon {

std::string normalLanguage(const std::string &language) {
    std::string normal = language;
    for (char &c : normal)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return normal;
}

std::vector<std::string> servingLanguages(const std::string &wanted, const std::vector<std::string> &known) {
    if (std::find(known.begin(), known.end(), wanted) == known.end()) return {};
    return {wanted};
}

}  // namespace lexicon
