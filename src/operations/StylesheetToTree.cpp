#include "operations/StylesheetToTree.h"

#include "xml/Defaults.h"

#include <libexslt/exslt.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>

namespace orvane::operations {

XmlDoc applyStylesheetToTree(const char *i_szXsl, xmlDocPtr i_pDoc, const char **i_pParameters) {
    if (i_szXsl == nullptr) return nullptr;
    exsltRegisterAll();
    xml::useStylesheetToTreeDefaults();
    XsltStylesheet sheet(xsltParseStylesheetFile(BAD_CAST i_szXsl));
    if (sheet == nullptr) {
        xsltCleanupGlobals();
        return nullptr;
    }
    XmlDoc result(xsltApplyStylesheet(sheet.get(), i_pDoc, i_pParameters));
    sheet.reset();
    xsltCleanupGlobals();
    return result;
}

}  // namespace orvane::operations
