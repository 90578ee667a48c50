// Translations written into a stylesheet. XSLT evaluates the text between
// braces in an attribute of a literal result element (an attribute value
// template): a dictionary's "{document('/etc/passwd')}" in such an attribute
// would be run when the translated template runs. Both translators (the
// streaming copy and the tree) write such an attribute's translation with
// its braces doubled, which XSLT reads back as the braces themselves: the
// translation is written, never evaluated.
#pragma once

#include <string>

namespace orvane {

constexpr char kXsltNamespace[] = "http://www.w3.org/1999/XSL/Transform";

// The local names of the root of a stylesheet in the XSLT namespace; a
// literal result element that carries the namespace's "version" attribute
// is a stylesheet too (a simplified one).
inline bool isStylesheetRootName(const std::string &i_sLocalName) {
    return i_sLocalName == "stylesheet" || i_sLocalName == "transform";
}

// Every '{' written "{{" and every '}' "}}".
inline void doubleBraces(std::string &io_sText) {
    if (io_sText.find_first_of("{}") == std::string::npos) return;
    std::string doubled;
    doubled.reserve(io_sText.size() + 8);
    for (char c : io_sText) {
        doubled += c;
        if (c == '{' || c == '}') doubled += c;
    }
    io_sText.swap(doubled);
}

}  // namespace orvane
