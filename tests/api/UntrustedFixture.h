// What the tests of untrusted documents and stylesheets share: an export's
// answer with what it wrote or handed back, and the trace lines of a call.
#pragma once

#include "support/ReliabilitySupport.h"

#include <cctype>
#include <string>

namespace orvane::test {

struct Answer {
    bool ok = false;
    std::string output;  // what the call wrote or handed back
    int code = 0;        // the report's code, for the exports of the report convention
};

inline std::string readIfThere(const std::string &i_sPath) {
    return exists(i_sPath) ? readFile(i_sPath) : std::string();
}

// A flag export that wrote a file.
inline Answer fileAnswer(int i_iAnswer, const std::string &i_sOutput) {
    Answer answer;
    answer.ok = i_iAnswer == 1;
    answer.output = readIfThere(i_sOutput);
    return answer;
}

// A memory export: its buffer is read and given back.
inline Answer bufferAnswer(const Api &api, int i_iAnswer, char *i_pBuffer, int i_iSize) {
    Answer answer;
    answer.ok = i_iAnswer == 1;
    if (answer.ok) {
        answer.output.assign(i_pBuffer, static_cast<std::size_t>(i_iSize));
        api.FreeBufferXML(&i_pBuffer);
    }
    return answer;
}

inline bool traced(const std::string &i_sText, const std::string &i_sLine) {
    return i_sText.find("\nXML: " + i_sLine) != std::string::npos;
}

// A case's name as GoogleTest takes it: letters, digits and '_'.
inline std::string testName(const char *i_szName) {
    std::string name;
    for (const char *c = i_szName; *c != '\0'; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) != 0 ? *c : '_';
    return name;
}

}  // namespace orvane::test
