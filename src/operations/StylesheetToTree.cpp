#include "operations/StylesheetToTree.h"

#include "xml/Defaults.h"
#include "xml/Stylesheet.h"

namespace orvane::operations {

XmlDoc applyStylesheetToTree(const char *i_szXsl, xmlDocPtr i_pDoc, const char **i_pParameters) {
    if (i_szXsl == nullptr) return nullptr;
    xml::useStylesheetToTreeDefaults();
    xml::Stylesheet sheet(i_szXsl);
    return sheet.apply(i_pDoc, i_pParameters);
}

}  // namespace orvane::operations
