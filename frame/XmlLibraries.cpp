#include "frame/XmlLibraries.h"

#include "frame/Trace.h"

#include <libxml/parser.h>
#include <libxml/xmlmemory.h>
#include <libxml/xmlversion.h>
#include <libxslt/xslt.h>
#include <xmlsec/openssl/app.h>
#include <xmlsec/openssl/crypto.h>
#include <xmlsec/xmlsec.h>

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
