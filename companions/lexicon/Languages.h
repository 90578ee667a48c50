// How the lexicon compares languages, and which languages' dictionaries
// serve a language that a host asks for.
#pragma once

#include <string>
#include <vector>

namespace lexicon {

// Lower-case ASCII, the form languages are compared in.
std::string normalLanguage(const std::string &language);

// The languages among `known` (normal forms) whose units serve `wanted`:
// `wanted` itself when it is known.
std::vector<std::string> servingLanguages(const std::string &wanted, const std::vector<std::string> &known);

}  // namespace lexicon
