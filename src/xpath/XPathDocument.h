// One parsed XML file and its XPath context, queried by XPath expressions.
#pragma once

#include "xml/Owners.h"

#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <string>
#include <unordered_map>

class XPathDocument {
public:
    // Parses and decrypts a file: the keyed opening hands this job to the
    // module that owns decryption. On return *doc holds whatever was parsed,
    // also after a failure.
    using Decryptor = bool (*)(const char *path, const unsigned char *key, int keySize, xmlDocPtr *doc);

    XPathDocument();
    ~XPathDocument();
    XPathDocument(const XPathDocument &) = delete;
    XPathDocument &operator=(const XPathDocument &) = delete;

    bool open(const char *i_szPath);
    // The key goes to the decryptor only; it is neither kept nor traced.
    bool open(const char *i_szPath, const unsigned char *i_pKey, int i_iKeySize, Decryptor i_pfnDecrypt);
    void close();

    // The reads of the open document, as the evaluation helpers of
    // xpath/XPathEval.h answer them from the same expression: the number
    // value truncated toward zero; the trimmed string value; the own texts of
    // the selected nodes, each followed by the separator (with io_iSize 0 on
    // entry, the size they need instead). Each is false when no document is
    // open or the expression gives no such value. The tree keeps the
    // document's entity references, which every read expands again: a
    // document whose references expand beyond the bound of xml/Expansion.h
    // (16 MiB and ten times its size) answers no read at all, at once.
    bool readInt(const char *i_szExpression, int *o_pValue);
    bool readString(const char *i_szExpression, std::string &o_sValue);
    bool readJoinedStrings(const char *i_szExpression, const char *i_szSeparator, std::string &o_sValue, int &io_iSize);

private:
    bool openParsed(const char *i_szPath);
    // True, with a trace, when no value may be read from the document.
    bool refusesReads() const;
    void traceOpenFailure(const char *i_szPath);
    xmlXPathObjectPtr evaluate(const char *i_szExpression);
    orvane::XPathCompiled compile(const char *i_szExpression);

    orvane::XmlDoc m_pDoc;
    orvane::XPathContext m_pContext;
    // The document came from a keyed opening: its values are confidential
    // and stay out of the trace.
    bool m_bConfidential = false;
    bool m_bBeyondExpansionBound = false;
    // Compiled expressions of the open document, by their text; a null entry
    // is an expression libxml2 evaluates from its text each time.
    std::unordered_map<std::string, orvane::XPathCompiled> m_mapCompiled;
    std::string m_sLookup;  // reused key, so that a lookup does not allocate
};
