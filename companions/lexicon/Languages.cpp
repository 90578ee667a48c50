#include "Languages.h"

#include <algorithm>
#include <string_view>
#include <tuple>

namespace lexicon {
namespace {

std::vector<std::string_view> subtagsOf(std::string_view language) {
    std::vector<std::string_view> subtags;
    for (std::size_t start = 0;;) {
        const std::size_t dash = language.find('-', start);
        subtags.push_back(language.substr(start, dash == std::string_view::npos ? dash : dash - start));
        if (dash == std::string_view::npos) return subtags;
        start = dash + 1;
    }
}

}  // namespace

std::string normalLanguage(const std::string &language) {
    std::string normal = language;
    for (char &c : normal) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        else if (c == '_') c = '-';
    }
    return normal;
}

std::vector<std::string> servingLanguages(const std::string &wanted, const std::vector<std::string> &known) {
    const std::vector<std::string_view> wantedSubtags = subtagsOf(wanted);
    if (wantedSubtags.front().size() < 2) {
        if (std::find(known.begin(), known.end(), wanted) == known.end()) return {};
        return {wanted};
    }
    struct Candidate {
        std::size_t shared;
        std::size_t subtags;
        const std::string *language;
    };
    std::vector<Candidate> candidates;
    for (const std::string &language : known) {
        const std::vector<std::string_view> subtags = subtagsOf(language);
        std::size_t shared = 0;
        while (shared < subtags.size() && shared < wantedSubtags.size() && subtags[shared] == wantedSubtags[shared])
            ++shared;
        if (shared > 0) candidates.push_back({shared, subtags.size(), &language});
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        return std::make_tuple(b.shared, a.subtags, std::string_view(*a.language)) <
               std::make_tuple(a.shared, b.subtags, std::string_view(*b.language));
    });
    std::vector<std::string> serving;
    for (const Candidate &candidate : candidates) serving.push_back(*candidate.language);
    return serving;
}

}  // namespace lexicon
