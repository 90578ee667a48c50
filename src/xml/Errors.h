// libxml2's last error, read in one place for every caller that traces it.
#pragma once

#include <libxml/xmlerror.h>

namespace orvane::xml {

// The code of the last error libxml2 recorded in this thread, 0 when none.
inline int lastErrorCode() {
    const xmlError *error = xmlGetLastError();
    return error != nullptr ? error->code : 0;
}

// Its message, or null.
inline const char *lastErrorMessage() {
    const xmlError *error = xmlGetLastError();
    return error != nullptr ? error->message : nullptr;
}

}  // namespace orvane::xml
