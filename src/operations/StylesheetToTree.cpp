/*
 * Builds the stylesheet object for a single call and applies it with the caller's parameters; a
 * null stylesheet path gives null.
 */
#include "operations/StylesheetToTree.h"

#include "xml/Stylesheet.h"

namespace orvane::operations {

XmlDoc applyStylesheetToTree(const char *i_szXsl, xmlDocPtr i_pDoc, const char **i_pParameters,
                             const std::string &i_sDataFolder) {
    if (i_szXsl == nullptr) return nullptr;
    xml::Stylesheet sheet(i_szXsl, {i_sDataFolder});
    return sheet.apply(i_pDoc, i_pParameters);
}

}  // namespace orvane::operations
