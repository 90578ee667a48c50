#include "xpath/XPathDocument.h"

#include "frame/Trace.h"
#include "platform/Platform.h"
#include "xml/Errors.h"
#include "xml/Expansion.h"
#include "xml/Parse.h"
#include "xpath/XPathResult.h"

#include <libxml/xmlerror.h>
#include <libxml/xpathInternals.h>

#include <cstdint>
#include <cstring>

namespace {

using namespace orvane;

void ignoreXPathError(void *, xmlErrorPtr) {}

// libxml2 hands a plain location path (no predicate, no parenthesis, no
// attribute) to its streaming pattern matcher, which visits the whole tree
// whatever the path. The same path in parentheses is the same expression by
// the XPath grammar, and the ordinary compiler walks only the steps it names.
// This is the test libxml2 makes before it tries the streaming form; a ')'
// also keeps the text as it is, so that the added parentheses always pair.
bool wouldStream(const char *i_szExpression, const xmlXPathContext &i_context) {
    if (std::strpbrk(i_szExpression, "[()@") != nullptr) return false;
    const char *colon = std::strchr(i_szExpression, ':');
    return colon == nullptr || (i_context.nsNr > 0 && colon[1] != ':');
}

// libxml2 reports XPath errors through the context's handler when it has one,
// and then leaves the process-wide last error alone; a few messages of the
// evaluator go to libxml2's error output, which is silenced meanwhile.
class SilentErrors {
public:
    explicit SilentErrors(xmlXPathContext &io_context) : m_context(io_context), m_pfnSaved(io_context.error) {
        m_context.error = ignoreXPathError;
    }
    ~SilentErrors() { m_context.error = m_pfnSaved; }
    SilentErrors(const SilentErrors &) = delete;
    SilentErrors &operator=(const SilentErrors &) = delete;

private:
    xml::SilencedErrorOutput m_output;
    xmlXPathContext &m_context;
    xmlStructuredErrorFunc m_pfnSaved;
};

constexpr std::size_t kMaxCompiled = 1024;

}  // namespace

XPathDocument::XPathDocument() { trace("ORVANE_LIB : C_FileManager::C_FileManager\n"); }

XPathDocument::~XPathDocument() { close(); }

void XPathDocument::traceOpenFailure(const char *i_szPath) {
    trace("C_FileManager::open Erreur lors du chargement du fichier : ");
    trace(i_szPath);
    trace("\n");
    xmlParserError(nullptr, "%s\n", "Erreur lors du chargement du fichier");
}

bool XPathDocument::openParsed(const char *i_szPath) {
    const std::uint64_t iSize = platform::fileStamp(i_szPath).size;
    m_bBeyondExpansionBound = !xml::isTreeWithinExpansionBound(m_pDoc.get(), iSize);
    m_pContext.reset(xmlXPathNewContext(m_pDoc.get()));
    if (!m_pContext) {
        trace("C_FileManager::open Erreur lors du chargement de XPath\n");
        xmlParserError(nullptr, "%s\n", "Erreur lors du chargement de XPath");
        m_pDoc.reset();
        return false;
    }
    trace("C_FileManager::open SUCCEED\n");
    return true;
}

bool XPathDocument::open(const char *i_szPath) {
    close();
    bool opened = false;
    m_pDoc = xml::parseFileForQueries(i_szPath);
    if (!m_pDoc) traceOpenFailure(i_szPath);
    else opened = openParsed(i_szPath);
    trace("C_FileManager::open End\n");
    return opened;
}

bool XPathDocument::open(const char *i_szPath, const unsigned char *i_pKey, int i_iKeySize, Decryptor i_pfnDecrypt) {
    close();
    m_bConfidential = true;
    xmlDocPtr doc = nullptr;
    bool decrypted = i_pfnDecrypt != nullptr && i_pfnDecrypt(i_szPath, i_pKey, i_iKeySize, &doc);
    // Whatever was parsed stays here until the next close, as after a failure.
    m_pDoc.reset(doc);
    bool opened = false;
    if (decrypted && m_pDoc) {
        opened = openParsed(i_szPath);
    } else {
        traceOpenFailure(i_szPath);
    }
    trace("C_FileManager::open End\n");
    return opened;
}

void XPathDocument::close() {
    m_mapCompiled.clear();
    if (m_pContext) {
        trace("C_FileManager::close () : Free m_pXmlCtx\n");
        m_pContext.reset();
    }
    if (m_pDoc) {
        trace("C_FileManager::close () : Free m_pDoc\n");
        m_pDoc.reset();
    }
    m_bConfidential = false;
    m_bBeyondExpansionBound = false;
}

XPathCompiled XPathDocument::compile(const char *i_szExpression) {
    SilentErrors silent(*m_pContext);
    if (!wouldStream(i_szExpression, *m_pContext))
        return XPathCompiled(xmlXPathCtxtCompile(m_pContext.get(), BAD_CAST i_szExpression));
    std::string enclosed;
    enclosed.reserve(std::strlen(i_szExpression) + 2);
    enclosed.append(1, '(').append(i_szExpression).append(1, ')');
    return XPathCompiled(xmlXPathCtxtCompile(m_pContext.get(), BAD_CAST enclosed.c_str()));
}

// Evaluates like xmlXPathEvalExpression, from the expression compiled once
// for this document. A failure is evaluated again from the text, so that
// libxml2 reports it exactly as it reports its own evaluation's failure.
xmlXPathObjectPtr XPathDocument::evaluate(const char *i_szExpression) {
    m_sLookup.assign(i_szExpression);
    auto entry = m_mapCompiled.find(m_sLookup);
    if (entry == m_mapCompiled.end()) {
        if (m_mapCompiled.size() >= kMaxCompiled) m_mapCompiled.clear();
        entry = m_mapCompiled.emplace(m_sLookup, compile(i_szExpression)).first;
    }
    if (entry->second) {
        xmlXPathObjectPtr result;
        {
            SilentErrors silent(*m_pContext);
            result = xmlXPathCompiledEval(entry->second.get(), m_pContext.get());
        }
        if (result != nullptr) return result;
    }
    return xmlXPathEvalExpression(BAD_CAST i_szExpression, m_pContext.get());
}

bool XPathDocument::refusesReads() const {
    if (!m_bBeyondExpansionBound) return false;
    trace("XPath error: the entity references of the file expand beyond its size\n");
    xmlParserError(nullptr, "%s\n", "the entity references of the file expand beyond 16 MiB and ten times its size");
    return true;
}

bool XPathDocument::readInt(const char *i_szExpression, int *o_pValue) {
    if (!m_pContext) {
        trace("C_FileManager::XPath_GetInt File must be open !\n");
        return false;
    }
    if (refusesReads()) return false;
    return xpath::intOfResult(evaluate(i_szExpression), o_pValue);
}

bool XPathDocument::readString(const char *i_szExpression, std::string &o_sValue) {
    trace("C_FileManager::XPath_GetString ('");
    trace(i_szExpression);
    trace("') => ");
    if (!m_pContext) {
        trace("C_FileManager::XPath_GetString File must be open !\n");
        return false;
    }
    if (refusesReads()) return false;
    bool found = xpath::stringOfResult(evaluate(i_szExpression), o_sValue);
    if (!m_bConfidential) trace(o_sValue.c_str());
    trace("\n");
    return found;
}

bool XPathDocument::readJoinedStrings(const char *i_szExpression, const char *i_szSeparator, std::string &o_sValue,
                                      int &io_iSize) {
    trace("C_FileManager::XPath_GetStringEx ('");
    trace(i_szExpression);
    trace("') => ");
    if (!m_pContext) {
        trace("C_FileManager::XPath_GetStringEx File must be open !\n");
        return false;
    }
    if (refusesReads()) return false;
    bool found = xpath::stringsOfResult(m_pDoc.get(), evaluate(i_szExpression), i_szSeparator, o_sValue, io_iSize);
    if (!m_bConfidential) trace(o_sValue.c_str());
    trace("\n");
    return found;
}
