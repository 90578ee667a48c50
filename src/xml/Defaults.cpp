#include "xml/Defaults.h"

#include "frame/WorkFolder.h"

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>

#include <string>

namespace orvane::xml {
namespace {

// libxml2's no-network loader, with the references of the work copies
// read where they were written for (frame/WorkFolder.h).
xmlParserInputPtr loadWithoutNetwork(const char *i_szUrl, const char *i_szId, xmlParserCtxtPtr io_pContext) {
    std::string sInWorkFolder;
    if (i_szUrl != nullptr && workFolderFileFor(i_szUrl, sInWorkFolder))
        return xmlNoNetExternalEntityLoader(sInWorkFolder.c_str(), i_szId, io_pContext);
    return xmlNoNetExternalEntityLoader(i_szUrl, i_szId, io_pContext);
}

// The defaults as the library last set them, for the whole process: libxml2
// keeps one set of them for each thread. Read and written under the
// exports' lock.
int g_iSubstituteEntities = 0;
int g_iLoadExternalDtd = 0;

void substituteEntities() {
    g_iSubstituteEntities = 1;
    xmlSubstituteEntitiesDefault(1);
}

void loadExternalDtd(int i_iLoad) {
    g_iLoadExternalDtd = i_iLoad;
    xmlLoadExtDtdDefaultValue = i_iLoad;
}

}  // namespace

void refuseNetworkEntities() { xmlSetExternalEntityLoader(loadWithoutNetwork); }

void carryDefaultsToThisThread() {
    xmlSubstituteEntitiesDefault(g_iSubstituteEntities);
    xmlLoadExtDtdDefaultValue = g_iLoadExternalDtd;
}

void useStreamingRewriteDefaults() {
    substituteEntities();
    refuseNetworkEntities();
}

void useTreeOperationDefaults() { substituteEntities(); }

void useStylesheetToTreeDefaults() {
    refuseNetworkEntities();
    substituteEntities();
    loadExternalDtd(0);
}

void useStylesheetToFileDefaults() {
    refuseNetworkEntities();
    substituteEntities();
    loadExternalDtd(1);
}

}  // namespace orvane::xml
