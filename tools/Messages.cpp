#include "tools/Messages.h"

#include "tools/Tool.h"

#include <cstdio>

namespace orvane::tool {
namespace {

struct MessageState {
    bool quiet = false;
    bool strict = false;
    int warnings = 0;
};

MessageState &state() {
    static MessageState messages;
    return messages;
}

}  // namespace

void setMessageOptions(bool quiet, bool strict) {
    state().quiet = quiet;
    state().strict = strict;
}

bool quietMessages() { return state().quiet; }

int fail(int code, const std::string &message) {
    std::fflush(stdout);
    std::fprintf(stderr, "orvane: %s\n", message.c_str());
    return code;
}

std::string formatFailure(const Failure &failure) {
    std::string line = failure.what;
    if (!failure.why.empty()) line += ": " + failure.why;
    if (!failure.remedy.empty()) line += "; " + failure.remedy;
    if (!failure.library.empty()) line += " [" + failure.library + "]";
    return line;
}

int printFailure(const Failure &failure) { return fail(kFailed, formatFailure(failure)); }

std::string describe(const T_ErrorReport &report) {
    // The messages are Windows-1252; show them as UTF-8 on the terminal.
    std::string text;
    for (const char *p = report.m_szMessage; p < report.m_szMessage + sizeof report.m_szMessage && *p != '\0'; ++p) {
        auto c = static_cast<unsigned char>(*p);
        if (c == 0x92) text += "\xE2\x80\x99";
        else if (c >= 0x80) {
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else text += static_cast<char>(c);
    }
    return std::to_string(report.m_iCode) + (text.empty() ? std::string() : ": " + text);
}

std::string answeredZero(const char *i_szExport) { return std::string("ORVANE_") + i_szExport + " answered 0"; }

void warn(const std::string &message) {
    ++state().warnings;
    if (state().quiet && !state().strict) return;
    std::fflush(stdout);
    std::fprintf(stderr, "orvane: warning: %s\n", message.c_str());
}

int warningCount() { return state().warnings; }

int withWarnings(int status) {
    if (status != kOk || !state().strict || state().warnings == 0) return status;
    std::fprintf(stderr, "orvane: %d warning%s, an error with --strict\n", state().warnings,
                 state().warnings == 1 ? "" : "s");
    return kFailed;
}

void inform(const std::string &line) {
    if (state().quiet) return;
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
}

}  // namespace orvane::tool
