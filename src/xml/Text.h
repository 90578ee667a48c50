// libxml2 hands texts over as xmlChar (UTF-8 bytes): the library reads them
// as char.
#pragma once

#include <libxml/xmlstring.h>

namespace orvane::xml {

inline const char *asText(const xmlChar *i_pText) { return reinterpret_cast<const char *>(i_pText); }
// The same, with "" for a null text.
inline const char *asTextOrEmpty(const xmlChar *i_pText) {
    return i_pText != nullptr ? reinterpret_cast<const char *>(i_pText) : "";
}

}  // namespace orvane::xml
