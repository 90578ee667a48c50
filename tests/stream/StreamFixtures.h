// Small helpers of the streaming tests: a document written to a temporary
// folder, run through one rewrite, and its copy read back.
#pragma once

#include "support/TestSupport.h"

#include <string>

namespace orvane::test {

// "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" and CR LF: the head of every copy.
inline std::string declaration(const std::string &version = "1.0") {
    return "<?xml version=\"" + version + "\" encoding=\"UTF-8\"?>\r\n";
}

// True when the lines appear in the text in this order (other lines may come between).
inline ::testing::AssertionResult containsInOrder(const std::string &text, const std::vector<std::string> &lines) {
    std::size_t from = 0;
    for (const std::string &line : lines) {
        std::size_t at = text.find(line, from);
        if (at == std::string::npos)
            return ::testing::AssertionFailure() << "missing (in order): " << escaped(line) << "\nin: " << escaped(text);
        from = at + line.size();
    }
    return ::testing::AssertionSuccess();
}

}  // namespace orvane::test
