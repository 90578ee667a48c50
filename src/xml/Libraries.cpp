#include "xml/Libraries.h"

#include "frame/Trace.h"

#include <libxml/parser.h>
#include <libxml/xmlmemory.h>
#include <libxml/xmlversion.h>
#include <libxslt/xslt.h>
// xmlsec's own header first: the others use its types.
#include <xmlsec/xmlsec.h>

#include <xmlsec/errors.h>
#include <xmlsec/openssl/app.h>
#include <xmlsec/openssl/crypto.h>

namespace {

// xmlsec would print its own error lines on the host's standard error
// whatever the debug switch says; each failure the host cares about is
// already in the trace in the library's own words.
void ignoreXmlsecError(const char *, int, const char *, const char *, const char *, int, const char *) {}

}  // namespace

bool startXmlLibraries() {
    xmlInitParser();
    // libxml2 reports an incompatible run-time library itself; there is nothing to read back.
    xmlCheckVersion(20904);
    if (xmlSecInit() < 0) {
        trace("Error: xmlsec initialization failed.\n");
        return false;
    }
    if (xmlSecCheckVersionExt(1, 2, 24, xmlSecCheckVersionABICompatible) != 1) {
        trace("Error: loaded xmlsec library version is not compatible.\n");
        return false;
    }
    if (xmlSecOpenSSLAppInit(nullptr) < 0) {
        trace("Error: crypto initialization failed.\n");
        return false;
    }
    if (xmlSecOpenSSLInit() < 0) {
        trace("Error: xmlsec-crypto initialization failed.\n");
        return false;
    }
    xmlSecErrorsSetCallback(ignoreXmlsecError);
    return true;
}

void stopXmlLibraries() {
    xmlSecOpenSSLShutdown();
    xmlSecOpenSSLAppShutdown();
    xmlSecShutdown();
    xsltCleanupGlobals();
    xmlCleanupParser();
    xmlMemoryDump();
}
