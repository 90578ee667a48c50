// XPath evaluation on a parsed document: an integer, a trimmed string, or the
// values of a node set joined by a separator.
#pragma once

#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <string>

bool evalXPathInt(xmlXPathContextPtr i_pContext, const char *i_szExpression, int *o_pValue);
bool evalXPathString(xmlXPathContextPtr i_pContext, const char *i_szExpression, std::string &o_sValue);
bool evalXPathStrings(xmlDocPtr i_pDoc, xmlXPathContextPtr i_pContext, const char *i_szExpression,
                      const char *i_szSeparator, std::string &o_sValue, int &io_iSize);

std::string trimRight(const std::string &i_sText, const char *i_szCharacters);
std::string trimLeft(const std::string &i_sText, const char *i_szCharacters);
std::string trim(const std::string &i_sText, const char *i_szCharacters);
