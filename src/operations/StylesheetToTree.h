// A stylesheet applied to a tree, its result handed over as a tree: for the
// projections that write it with the HTML serializer or dump it to memory.
#pragma once

#include "xml/Owners.h"

#include <string>

namespace orvane::operations {

// The result of the stylesheet file applied to the document with libxslt's
// parameters (name and value texts in alternation, ended by a null; a value
// is an XPath expression), or null. The stylesheet may read under
// i_sDataFolder (the data file's folder; empty for a document from memory)
// besides its own folder and Modeles/. Only refusals are traced.
XmlDoc applyStylesheetToTree(const char *i_szXsl, xmlDocPtr i_pDoc, const char **i_pParameters,
                             const std::string &i_sDataFolder);

}  // namespace orvane::operations
