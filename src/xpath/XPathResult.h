// The conversions of an evaluated XPath result into what the callers need.
// The evaluation helpers evaluate and convert; the XPath document evaluates its
// cached expressions and converts through the same code, so both answer alike.
#pragma once

#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <string>

namespace orvane::xpath {

// Each takes the result of an evaluation (null when the evaluation failed)
// and frees it.
bool intOfResult(xmlXPathObjectPtr i_pResult, int *o_pValue);
bool stringOfResult(xmlXPathObjectPtr i_pResult, std::string &o_sValue);
bool stringsOfResult(xmlDocPtr i_pDoc, xmlXPathObjectPtr i_pResult, const char *i_szSeparator, std::string &o_sValue,
                     int &io_iSize);

// The value written before an evaluation, seen by a caller whenever no value
// could be produced.
extern const char kDefaultValue[];

}  // namespace orvane::xpath
