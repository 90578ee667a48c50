// The join of a node set's own texts from libxml2's own evaluation of the
// expression, as the XPath document joins them from its compiled ones: the
// answer its joins are held against.
#pragma once

#include "xpath/XPathResult.h"

#include <libxml/xpath.h>

#include <string>

inline bool evalXPathStrings(xmlDocPtr i_pDoc, xmlXPathContextPtr i_pContext, const char *i_szExpression,
                             const char *i_szSeparator, std::string &o_sValue, int &io_iSize) {
    return orvane::xpath::stringsOfResult(i_pDoc, xmlXPathEvalExpression(BAD_CAST i_szExpression, i_pContext),
                                          i_szSeparator, o_sValue, io_iSize);
}
