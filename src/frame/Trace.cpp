/*
 * Formats a message and its values into a line in a stack buffer and hands it to the platform's
 * trace writer. Each function returns at once unless g_iDebug is exactly 1, so a silent trace
 * costs one comparison.
 */
#include "frame/Trace.h"

#include "platform/Platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Plain integer, read without synchronisation: the host calls one export at a time.
int g_iDebug = 0;

namespace {

const char kPrefix[] = "\nXML: ";
// Six bytes, without the terminator; the copies below take one byte more so that the prefix is a
// complete string.
constexpr std::size_t kPrefixLength = sizeof(kPrefix) - 1;

void emit(const char *line) { orvane::platform::writeTraceLine(line, std::strlen(line)); }

}  // namespace

// The formats are the library's own literals; none of them comes from outside.
#pragma GCC diagnostic ignored "-Wformat-nonliteral"

void trace(const char *i_szText) {
    if (g_iDebug != 1) return;
    if (i_szText == nullptr) return;
    char line[260];
    if (std::strlen(i_szText) < 240) {
        std::snprintf(line, sizeof line, "\nXML: %s", i_szText);
    } else {
        // memcpy brings no terminator along, so the next line must add it.
        std::memcpy(line, i_szText, 240);
        line[240] = '\0';
    }
    emit(line);
}

void traceStr(const char *i_szFormat, const char *i_szText) {
    if (g_iDebug != 1) return;
    if (i_szFormat == nullptr) return;
    if (i_szText == nullptr) i_szText = "";
    char line[260];
    std::memcpy(line, kPrefix, kPrefixLength + 1);
    // With one %s in the format, the sum bounds the expansion: 239 bytes at most after the six of
    // the prefix fit in 260.
    if (std::strlen(i_szFormat) + std::strlen(i_szText) < 240) {
        std::snprintf(line + kPrefixLength, sizeof line - kPrefixLength, i_szFormat, i_szText);
    } else {
        // Too long to expand: the format itself, %s and all, without the text.
        std::strncat(line, i_szFormat, sizeof line - kPrefixLength - 1);
    }
    line[240] = '\0';
    emit(line);
}

void traceInt(const char *i_szFormat, int i_iNumber) {
    if (g_iDebug != 1) return;
    if (i_szFormat == nullptr) return;
    char line[260];
    std::memcpy(line, kPrefix, kPrefixLength + 1);
    if (std::strlen(i_szFormat) < 240) {
        std::snprintf(line + kPrefixLength, sizeof line - kPrefixLength, i_szFormat, i_iNumber);
        line[255] = '\0';
    } else {
        // Appending relies on the terminator copied with the prefix.
        std::strcat(line, "chaine trop longue");
    }
    emit(line);
}

void traceIntChars(const char *i_szFormat, int i_iNumber, const char *i_pBytes, int i_iLength) {
    if (g_iDebug != 1) return;
    if (i_szFormat == nullptr) return;
    std::size_t length = i_iLength > 0 && i_pBytes != nullptr ? static_cast<std::size_t>(i_iLength) : 0;
    // The bytes need not end with a NUL: the extra zeroed byte ends the copy. A NUL inside them
    // ends the printed text early.
    char *text = static_cast<char *>(std::calloc(length + 1, 1));
    if (text == nullptr) return;
    if (length > 0) std::memcpy(text, i_pBytes, length);
    char format[1024] = {};
    // The prefix becomes part of the format, which must take the integer first, then the text.
    std::snprintf(format, sizeof format, "\nXML: %s", i_szFormat);
    char line[1024] = {};
    std::snprintf(line, sizeof line, format, i_iNumber, text);
    emit(line);
    std::free(text);
}
