#include "xml/Defaults.h"

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>

namespace orvane::xml {

void refuseNetworkEntities() { xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader); }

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
