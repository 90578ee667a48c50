// How the lexicon compares languages, and which languages' dictionaries
// serve a language that a host asks for.
#pragma once

#include <string>
#include <vector>

namespace lexicon {

// The form languages are compared in: ASCII letters in lower case, '_' read
// as '-' ("de_DE" and "DE-de" are both "de-de").
std::string normalLanguage(const std::string &language);

// The languages among `known` (normal forms) whose units serve `wanted`, best
// first: those of the same primary subtag ("de" of "de-CH-1996"), the ones
// that share more leading subtags with `wanted` first, among equals the more
// general one (fewer subtags) first, then in byte order. So "de" is served by
// "de", then "de-at", "de-ch", "de-de"; "de-de" by "de-de", then "de", then
// "de-at". A primary subtag of one letter ("x-...", "i-...") is no language:
// it serves and is served only by itself.
std::vector<std::string> servingLanguages(const std::string &wanted, const std::vector<std::string> &known);

}  // namespace lexicon
