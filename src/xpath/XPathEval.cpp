#include "xpath/XPathEval.h"

#include "frame/Trace.h"
#include "xml/Errors.h"
#include "xml/Owners.h"
#include "xpath/XPathResult.h"

#include <libxml/xmlerror.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace orvane::xpath {

const char kDefaultValue[] = "DEFAULT VALUE";

namespace {

const char kWhiteSpace[] = " \t\r\n";

// The own text of a node: its text and CDATA children with entity references
// replaced. A namespace node is an xmlNs, not an xmlNode: it has no children
// to read, and reading them as a node list would follow a wrong pointer.
XmlString ownText(xmlDocPtr i_pDoc, xmlNodePtr i_pNode) {
    if (i_pNode == nullptr || i_pNode->type == XML_NAMESPACE_DECL || i_pNode->children == nullptr) return nullptr;
    return XmlString(xmlNodeListGetString(i_pDoc, i_pNode->children, 1));
}

std::size_t byteLength(const XmlString &text) {
    return text ? std::strlen(reinterpret_cast<const char *>(text.get())) : 0;
}

}  // namespace

bool intOfResult(xmlXPathObjectPtr i_pResult, int *o_pValue) {
    XPathObject result(i_pResult);
    if (!result) {
        traceInt("XPath error: Unable to eval xpath expression: %d\n", xml::lastErrorCode());
        return false;
    }
    double number = xmlXPathCastToNumber(result.get());
    if (std::isnan(number)) {
        trace("XPath error: NaN detected or bad return type\n");
        *o_pValue = 0;
        return false;
    }
    // Out of the 32-bit range (infinities included) the value saturates:
    // converting such a double to int would be undefined.
    double truncated = std::trunc(number);
    if (truncated >= static_cast<double>(INT_MAX)) *o_pValue = INT_MAX;
    else if (truncated <= static_cast<double>(INT_MIN)) *o_pValue = INT_MIN;
    else *o_pValue = static_cast<int>(truncated);
    return true;
}

bool stringOfResult(xmlXPathObjectPtr i_pResult, std::string &o_sValue) {
    XPathObject result(i_pResult);
    o_sValue = kDefaultValue;
    if (!result) return false;
    XmlString text(xmlXPathCastToString(result.get()));
    if (!text) return false;
    o_sValue = trim(reinterpret_cast<const char *>(text.get()), kWhiteSpace);
    return true;
}

bool stringsOfResult(xmlDocPtr i_pDoc, xmlXPathObjectPtr i_pResult, const char *i_szSeparator, std::string &o_sValue,
                     int &io_iSize) {
    XPathObject result(i_pResult);
    o_sValue = kDefaultValue;
    if (!result || result->type != XPATH_NODESET) return false;
    const xmlNodeSet *nodes = result->nodesetval;
    int count = nodes != nullptr ? nodes->nodeNr : 0;
    std::size_t separatorLength = std::strlen(i_szSeparator);
    if (io_iSize == 0) {
        // Counted wide: a size that does not fit the host's 32-bit answer is
        // a failure rather than a wrapped, too small number.
        std::uint64_t size = 1;
        for (int i = 0; i < count; ++i) size += byteLength(ownText(i_pDoc, nodes->nodeTab[i])) + separatorLength;
        if (size > static_cast<std::uint64_t>(INT_MAX)) return false;
        io_iSize = static_cast<int>(size);
        return true;
    }
    std::string joined;
    for (int i = 0; i < count; ++i) {
        XmlString text = ownText(i_pDoc, nodes->nodeTab[i]);
        if (text) joined.append(reinterpret_cast<const char *>(text.get()));
        joined.append(i_szSeparator, separatorLength);
    }
    o_sValue.swap(joined);
    return true;
}

}  // namespace orvane::xpath

using namespace orvane::xpath;

bool evalXPathInt(xmlXPathContextPtr i_pContext, const char *i_szExpression, int *o_pValue) {
    return intOfResult(xmlXPathEvalExpression(BAD_CAST i_szExpression, i_pContext), o_pValue);
}

bool evalXPathString(xmlXPathContextPtr i_pContext, const char *i_szExpression, std::string &o_sValue) {
    o_sValue = kDefaultValue;
    return stringOfResult(xmlXPathEvalExpression(BAD_CAST i_szExpression, i_pContext), o_sValue);
}

std::string trimRight(const std::string &i_sText, const char *i_szCharacters) {
    std::size_t last = i_sText.find_last_not_of(i_szCharacters != nullptr ? i_szCharacters : "");
    return last == std::string::npos ? std::string() : i_sText.substr(0, last + 1);
}

std::string trimLeft(const std::string &i_sText, const char *i_szCharacters) {
    std::size_t first = i_sText.find_first_not_of(i_szCharacters != nullptr ? i_szCharacters : "");
    return first == std::string::npos ? std::string() : i_sText.substr(first);
}

std::string trim(const std::string &i_sText, const char *i_szCharacters) {
    return trimLeft(trimRight(i_sText, i_szCharacters), i_szCharacters);
}
