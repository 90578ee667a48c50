#include "frame/XmlLibraries.h"

#include "frame/Trace.h"

#include <libxml/parser.h>
#include <libxml/xmlmemory.h>
#include <libxml/xmlversion.h>
#include <libxslt/xslt.h>
#include <xmlsec/openssl/app.h>
#include <xmlsec/openssl/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/xmlsec.h>

#include <cstdio>

namespace {

// xmlsec would print its errors on the host's standard error whatever the
// debug switch says; they go into the trace instead.
void traceXmlsecError(const char *, int, const char *i_szFunction, const char *i_szObject, const char *i_szSubject,
                      int i_iReason, const char *i_szMessage) {
    if (!traceOn()) return;
    char line[200];
    std::snprintf(line, sizeof line, "func=%s:obj=%s:subj=%s:error=%d:%s", i_szFunction ? i_szFunction : "",
                  i_szObject ? i_szObject : "", i_szSubject ? i_szSubject : "", i_iReason,
                  i_szMessage ? i_szMessage : "");
    traceStr("xmlsec: %s\n", line);
}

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
    xmlSecErrorsSetCallback(traceXmlsecError);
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
