/*
 * Ranks the languages that can stand in for a wanted one by comparing their dash-separated subtags
 * from the left. The comparison is byte for byte, so both sides must already have gone through
 * normalLanguage.
 */
#include "Languages.h"

#include <algorithm>
#include <string_view>
#include <tuple>

namespace lexicon {
namespace {

// The subtags of a language, one after the other.
class Subtags {
public:
    explicit Subtags(std::string_view language) : m_rest(language) {}
    // The flag, not an empty rest, marks the end: "de-" gives "de" and then an empty subtag.
    bool next(std::string_view &subtag) {
        if (m_done) return false;
        const std::size_t dash = m_rest.find('-');
        subtag = m_rest.substr(0, dash);
        if (dash == std::string_view::npos) m_done = true;
        else m_rest.remove_prefix(dash + 1);
        return true;
    }

private:
    std::string_view m_rest;
    bool m_done = false;
};

std::string_view primaryOf(std::string_view language) { return language.substr(0, language.find('-')); }

}  // namespace

std::string normalLanguage(const std::string &language) {
    std::string normal = language;
    for (char &c : normal) {
        // Only ASCII letters change, whatever the locale; bytes of UTF-8 characters pass through.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        else if (c == '_') c = '-';
    }
    return normal;
}

std::vector<std::string> servingLanguages(const std::string &wanted, const std::vector<std::string> &known) {
    const std::string_view primary = primaryOf(wanted);
    // Also catches an empty primary, as in "" or "-x".
    if (primary.size() < 2) {
        if (std::find(known.begin(), known.end(), wanted) == known.end()) return {};
        return {wanted};
    }
    struct Candidate {
        std::size_t shared;
        std::size_t subtags;
        // Points into `known`, so sorting moves no strings.
        const std::string *language;
    };
    std::vector<Candidate> candidates;
    for (const std::string &language : known) {
        if (primaryOf(language) != primary) continue;  // most languages stop here
        Subtags ours(language);
        Subtags theirs(wanted);
        std::size_t shared = 0;
        std::size_t subtags = 0;
        std::string_view subtag;
        std::string_view wantedSubtag;
        bool sharing = true;
        while (ours.next(subtag)) {
            ++subtags;
            // The first mismatch ends sharing for good: for "de-ch-1996", "de-at-1996" shares one
            // subtag, not two.
            sharing = sharing && theirs.next(wantedSubtag) && subtag == wantedSubtag;
            if (sharing) ++shared;
        }
        candidates.push_back({shared, subtags, &language});
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        // Swapping a and b in the first field alone sorts shared downwards and the rest upwards.
        // For "de-ch-1996", "de-ch" (2 shared) precedes "de" (1 shared, 1 subtag), then "de-at" (1
        // shared, 2 subtags).
        return std::make_tuple(b.shared, a.subtags, std::string_view(*a.language)) <
               std::make_tuple(a.shared, b.subtags, std::string_view(*b.language));
    });
    std::vector<std::string> serving;
    for (const Candidate &candidate : candidates) serving.push_back(*candidate.language);
    return serving;
}

}  // namespace lexicon
