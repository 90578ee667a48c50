// A reader of Windows-style ini files with the semantics of
// GetPrivateProfileInt / GetPrivateProfileString.
#include "platform/Platform.h"

#include <cctype>
#include <fstream>
#include <strings.h>

namespace orvane::platform {
namespace {

// Also takes off the carriage return that getline leaves at the end of a CRLF line.
std::string trimBlanks(const std::string &text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

bool sameName(const std::string &a, const std::string &b) {
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// The value of key in section, or false when the file, section or key is missing.
bool findValue(const std::string &section, const std::string &key, const std::string &file, std::string &value) {
    // The first matching key wins. A section that appears twice is searched in both places, since
    // each header sets inSection anew.
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        std::string text = trimBlanks(line);
        if (text.empty() || text[0] == ';') continue;
        if (text[0] == '[') {
            std::size_t close = text.find(']');
            // For "[ab]" the bracket is at 3, so 2 characters are taken; without a closing bracket
            // the name runs to the end of the line.
            std::string name = trimBlanks(text.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            inSection = sameName(name, section);
            continue;
        }
        if (!inSection) continue;
        std::size_t equal = text.find('=');
        if (equal == std::string::npos) continue;
        if (sameName(trimBlanks(text.substr(0, equal)), key)) {
            // Only the first equal sign separates: "k=a=b" gives "a=b".
            value = trimBlanks(text.substr(equal + 1));
            return true;
        }
    }
    return false;
}

}  // namespace

// The default serves only when the key is not found: a key with an empty value reads as 0, and
// "12ab" as 12.
int iniReadInt(const std::string &section, const std::string &key, int defaultValue, const std::string &file) {
    std::string value;
    if (!findValue(section, key, file, value)) return defaultValue;
    // An optional sign and the leading decimal digits; no digits read as 0.
    std::size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
    long long number = 0;
    while (i < value.size() && std::isdigit(static_cast<unsigned char>(value[i]))) {
        // Digits stop counting once the number reaches 2^32, which keeps it far from overflowing
        // 64 bits; the rest are only stepped over.
        if (number < 0x100000000LL) number = number * 10 + (value[i] - '0');
        ++i;
    }
    // Windows keeps the low 32 bits of what it read.
    auto low = static_cast<std::uint32_t>(negative ? -number : number);
    // 4294967295 comes out as -1, and 4294967297 as 1.
    return static_cast<int>(low);
}

// bufferSize counts a terminating NUL as the Windows call does: with 4, "abcdef" is cut to "abc".
// The default is cut the same way.
std::string iniReadString(const std::string &section, const std::string &key, const std::string &defaultValue,
                          const std::string &file, std::size_t bufferSize) {
    std::string value;
    if (!findValue(section, key, file, value)) value = defaultValue;
    if (bufferSize == 0) return std::string();
    if (value.size() > bufferSize - 1) value.resize(bufferSize - 1);
    return value;
}

}  // namespace orvane::platform
