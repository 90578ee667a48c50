// libxml2's last error, read in one place for every caller that traces it,
// and its error output kept off standard error where the library reports a
// failure in its own words.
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

// libxml2's generic and structured error channels of this thread lead
// nowhere while the object lives, and are put back as they were after it.
// libxml2 still records its last error meanwhile.
class SilencedErrorOutput {
public:
    SilencedErrorOutput();
    ~SilencedErrorOutput();
    SilencedErrorOutput(const SilencedErrorOutput &) = delete;
    SilencedErrorOutput &operator=(const SilencedErrorOutput &) = delete;

private:
    xmlGenericErrorFunc m_pfnGeneric;
    void *m_pGenericContext;
    xmlStructuredErrorFunc m_pfnStructured;
    void *m_pStructuredContext;
};

}  // namespace orvane::xml
