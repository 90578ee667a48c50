#include "xml/Parse.h"

#include "xml/Defaults.h"
#include "xml/Expansion.h"
#include "xml/ReadPolicy.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <cstring>
#include <limits>

namespace orvane::xml {
namespace {

// libxml2 refuses a text node above 10,000,000 bytes unless the parse is
// "huge", but only when the text comes in several pieces: a long run of text
// handed over in one piece is never measured. The limit holds here for every
// piece too, so that a tree parse refuses the same documents however its
// input is cut.
bool exceedsTextLimit(xmlParserCtxtPtr i_pContext, int i_iLength) {
    if (i_iLength <= XML_MAX_TEXT_LENGTH) return false;
    i_pContext->wellFormed = 0;
    xmlStopParser(i_pContext);
    return true;
}

void boundedCharacters(void *io_pContext, const xmlChar *i_pText, int i_iLength) {
    if (exceedsTextLimit(static_cast<xmlParserCtxtPtr>(io_pContext), i_iLength)) return;
    xmlSAX2Characters(io_pContext, i_pText, i_iLength);
}

bool isCipherValue(xmlNodePtr i_pNode) {
    return i_pNode != nullptr && i_pNode->type == XML_ELEMENT_NODE && i_pNode->ns != nullptr &&
           xmlStrEqual(i_pNode->name, BAD_CAST "CipherValue") &&
           xmlStrEqual(i_pNode->ns->href, BAD_CAST "http://www.w3.org/2001/04/xmlenc#");
}

// The cipher text of a large encrypted element is one long text node. A
// huge parse would accept it but also drop the entity amplification checks,
// so the limit is lifted only for the text of a CipherValue element, only
// while the text callback runs: every other check of the parser stays.
void charactersWithLongCipherValues(void *io_pContext, const xmlChar *i_pText, int i_iLength) {
    auto *context = static_cast<xmlParserCtxtPtr>(io_pContext);
    if (!isCipherValue(context->node)) {
        boundedCharacters(io_pContext, i_pText, i_iLength);
        return;
    }
    int options = context->options;
    context->options |= XML_PARSE_HUGE;
    xmlSAX2Characters(io_pContext, i_pText, i_iLength);
    context->options = options;
}

XmlDoc parseBounded(ParserContext i_context, bool i_bLongCipherValues, bool i_bSharedNames) {
    if (i_context == nullptr) return nullptr;
    useSettings(i_context.get(), ParseSettings::SUBSTITUTED);
    i_context->dictNames = i_bSharedNames ? 1 : 0;
    if (i_context->sax != nullptr)
        i_context->sax->characters = i_bLongCipherValues ? charactersWithLongCipherValues : boundedCharacters;
    ReferenceBound bound(i_context.get());
    return XmlDoc(takeParsedDocument(i_context.get()));
}

// A document that refers to something the rules do not let it read is no
// document: its tree would lack what it says.
XmlDoc unlessRefused(XmlDoc i_doc, const ReadScope &i_scope) { return i_scope.refused() ? nullptr : std::move(i_doc); }

}  // namespace

XmlDoc parseFileForQueries(const char *i_szPath) {
    if (i_szPath == nullptr) return nullptr;
    ReadScope scope({folderOf(i_szPath)}, {i_szPath});
    ParserContext context(xmlCreateFileParserCtxt(i_szPath));
    if (context == nullptr) return nullptr;
    useSettings(context.get(), ParseSettings::REFERENCES_KEPT);
    context->dictNames = 1;
    context->options |= XML_PARSE_COMPACT;
    return unlessRefused(XmlDoc(takeParsedDocument(context.get())), scope);
}

XmlDoc parseFileForOperations(const char *i_szPath, bool i_bLongCipherValues) {
    if (i_szPath == nullptr) return nullptr;
    ReadScope scope({folderOf(i_szPath)}, {i_szPath});
    return unlessRefused(parseBounded(ParserContext(xmlCreateFileParserCtxt(i_szPath)), i_bLongCipherValues, true),
                         scope);
}

XmlDoc parseTextForOperations(const char *i_szXml, bool i_bSharedNames) {
    if (i_szXml == nullptr) return nullptr;
    // A text has no folder: it may read no external file at all.
    ReadScope scope({});
    std::size_t length = std::strlen(i_szXml);
    if (length >= static_cast<std::size_t>(std::numeric_limits<int>::max())) return nullptr;
    return unlessRefused(
        parseBounded(ParserContext(createMemoryParserContext(i_szXml, length + 1)), false, i_bSharedNames), scope);
}

XmlDoc parseFileForWorkflow(const char *i_szPath, const std::vector<std::string> &i_vFolders,
                            ParseSettings i_eSettings) {
    if (i_szPath == nullptr) return nullptr;
    std::vector<std::string> folders = i_vFolders;
    folders.push_back(folderOf(i_szPath));
    ReadScope scope(folders, {i_szPath});
    ParserContext context(xmlCreateFileParserCtxt(i_szPath));
    if (context == nullptr) return nullptr;
    useSettings(context.get(), i_eSettings);
    ReferenceBound bound(context.get());
    return unlessRefused(XmlDoc(takeParsedDocument(context.get())), scope);
}

}  // namespace orvane::xml
