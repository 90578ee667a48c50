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

}  // namespace

void refuseNetworkEntities() { xmlSetExternalEntityLoader(loadWithoutNetwork); }

void useStreamingRewriteDefaults() {
    xmlSubstituteEntitiesDefault(1);
    refuseNetworkEntities();
}

void useTreeOperationDefaults() { xmlSubstituteEntitiesDefault(1); }

void useStylesheetToTreeDefaults() {
    refuseNetworkEntities();
    xmlSubstituteEntitiesDefault(1);
    xmlLoadExtDtdDefaultValue = 0;
}

void useStylesheetToFileDefaults() {
    refuseNetworkEntities();
    xmlSubstituteEntitiesDefault(1);
    xmlLoadExtDtdDefaultValue = 1;
}

}  // namespace orvane::xml
