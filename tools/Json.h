// JSON for the --json outputs: strings escaped as RFC 8259 asks.
#pragma once

#include <string>
#include <vector>

namespace orvane::tool {

// The text as a JSON string, quotes included; the bytes are UTF-8 and pass
// through, control characters are escaped.
std::string jsonString(const std::string &i_text);
// ["a","b"]
std::string jsonStrings(const std::vector<std::string> &i_texts);

}  // namespace orvane::tool
