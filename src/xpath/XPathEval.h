// XPath evaluation on a parsed document: an integer or a trimmed string, and
// the trimming itself. The values of a node set joined by a separator are
// read from an evaluated result (xpath/XPathResult.h).
#pragma once

#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <string>

bool evalXPathInt(xmlXPathContextPtr i_pContext, const char *i_szExpression, int *o_pValue);
bool evalXPathString(xmlXPathContextPtr i_pContext, const char *i_szExpression, std::string &o_sValue);

std::string trimRight(const std::string &i_sText, const char *i_szCharacters);
std::string trimLeft(const std::string &i_sText, const char *i_szCharacters);
std::string trim(const std::string &i_sText, const char *i_szCharacters);
