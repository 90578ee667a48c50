/*
 * Builds JSON text by appending to a string: jsonStrings() joins the results of jsonString() with
 * commas, and an empty list gives "[]".
 */
#include "tools/Json.h"

#include <cstdio>

namespace orvane::tool {

std::string jsonString(const std::string &i_text) {
    std::string json = "\"";
    for (char c : i_text) {
        switch (c) {
        case '"':
            json += "\\\"";
            break;
        case '\\':
            json += "\\\\";
            break;
        case '\n':
            json += "\\n";
            break;
        case '\r':
            json += "\\r";
            break;
        case '\t':
            json += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
                json += escape;
            } else {
                json += c;
            }
        }
    }
    return json + "\"";
}

std::string jsonStrings(const std::vector<std::string> &i_texts) {
    std::string json = "[";
    for (std::size_t i = 0; i < i_texts.size(); ++i) json += (i == 0 ? "" : ",") + jsonString(i_texts[i]);
    return json + "]";
}

}  // namespace orvane::tool
