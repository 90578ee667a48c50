// The Windows code page of a language, from the last two letters of its
// identifier. Header-only: the code page converter companion reads the same
// table as the translation manager, so that both agree on every language.
#pragma once

#include <string>

namespace orvane {

inline int windowsCodePageOfLanguage(const std::string &i_sLanguage) {
    static const struct {
        char letters[3];
        int codePage;
    } kTable[] = {
        {"DE", 1252}, {"EN", 1252}, {"AR", 1256}, {"ZH", 936},  {"HR", 1250}, {"ES", 1252}, {"FA", 1256},
        {"FI", 1252}, {"EL", 1253}, {"HE", 1255}, {"HU", 1250}, {"ID", 1252}, {"JA", 932},  {"NL", 1252},
        {"PL", 1250}, {"PT", 1252}, {"RU", 1251}, {"SL", 1250}, {"SV", 1252}, {"CS", 1250}, {"TH", 874},
        {"TR", 1254}, {"BG", 1251}, {"DA", 1252}, {"LT", 1252}, {"RO", 1250}, {"NO", 1252},
    };
    std::string letters = i_sLanguage.size() > 2 ? i_sLanguage.substr(i_sLanguage.size() - 2) : i_sLanguage;
    // The default C locale upper-cases a to z only.
    for (char &c : letters)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const auto &entry : kTable)
        if (letters == entry.letters) return entry.codePage;
    return 1252;
}

}  // namespace orvane
