#include "stream/SaxHandlers.h"

#include "frame/Trace.h"
#include "stream/ModifyingWriter.h"
#include "stream/TranslatingWriter.h"
#include "xml/Text.h"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parserInternals.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

using orvane::xml::asText;

// ---- entity expansion bound ---------------------------------------------------
// With entity substitution the parser hands over the replacement text of
// every reference: a small document whose entities refer to each other, or
// one large entity referenced many times, expands without end. Without a tree
// libxml2 does not see it, and the copy (with the text gathered between two
// tags) would grow with the expansion. Texts and attribute values handed over
// may exceed the document read so far by a fixed margin and a factor; past
// that the parse is stopped and fails.
constexpr std::uint64_t kExpansionMargin = 16u << 20;
constexpr std::uint64_t kExpansionFactor = 10;

struct ExpansionGuard {
    xmlParserCtxtPtr pDocument = nullptr;  // the parse of the file itself
    std::uint64_t iDelivered = 0;
};
ExpansionGuard g_expansion;

std::uint64_t consumed(xmlParserCtxtPtr ctxt) {
    if (ctxt == nullptr || ctxt->input == nullptr) return 0;
    return static_cast<std::uint64_t>(ctxt->input->consumed) +
           static_cast<std::uint64_t>(ctxt->input->cur - ctxt->input->base);
}

// False when the parse was stopped.
bool deliver(void *ctx, std::size_t i_iLength) {
    g_expansion.iDelivered += i_iLength;
    if (g_expansion.iDelivered <= kExpansionMargin ||
        g_expansion.iDelivered <= kExpansionMargin + kExpansionFactor * consumed(g_expansion.pDocument))
        return true;
    trace("parse error: entity expansion beyond the document's size, parse stopped");
    // The references of an entity are parsed in a context of their own.
    // Stopping leaves the document well-formed in the parser's eyes: mark it
    // not, so that the parse answers the stop.
    for (xmlParserCtxtPtr ctxt : {static_cast<xmlParserCtxtPtr>(ctx), g_expansion.pDocument}) {
        if (ctxt == nullptr) continue;
        xmlStopParser(ctxt);
        ctxt->wellFormed = 0;
    }
    g_expansion.iDelivered = 0;
    g_expansion.pDocument = nullptr;
    return false;
}

// ---- callbacks shared by both copies, on the serializer of each -------------

template <typename Serializer>
void onInternalSubset(void *ctx, const xmlChar *name, const xmlChar *publicId, const xmlChar *systemId) {
    xmlSAX2InternalSubset(ctx, name, publicId, systemId);
    Serializer::getInstance().writeDoctype(asText(name), publicId != nullptr ? asText(publicId) : "", asText(systemId));
}

xmlEntityPtr onGetEntity(void *ctx, const xmlChar *name) {
    auto *ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    if (ctxt == nullptr) return nullptr;
    if (ctxt->inSubset == 0) {
        xmlEntityPtr predefined = xmlGetPredefinedEntity(name);
        if (predefined != nullptr) return predefined;
    }
    return xmlGetDocEntity(ctxt->myDoc, name);
}

template <typename Serializer>
void onStartDocument(void *ctx) {
    xmlSAX2StartDocument(ctx);
    auto *ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    g_expansion = ExpansionGuard{ctxt, 0};
    Serializer::getInstance().writeDeclaration(ctxt != nullptr ? asText(ctxt->version) : nullptr);
}

void onEndDocument(void *ctx) {
    xmlSAX2EndDocument(ctx);
    g_expansion = ExpansionGuard{};
}

template <typename Serializer>
void onStartElement(void *ctx, const xmlChar *name, const xmlChar **attributes) {
    if (attributes != nullptr) {
        std::size_t iLength = 0;
        for (const xmlChar **pAttribute = attributes; pAttribute[0] != nullptr; pAttribute += 2)
            if (pAttribute[1] != nullptr) iLength += std::strlen(asText(pAttribute[1]));
        if (!deliver(ctx, iLength)) return;
    }
    Serializer &serializer = Serializer::getInstance();
    serializer.flushCharacters();
    serializer.writeStartTag(asText(name), reinterpret_cast<const char **>(attributes));
}

void onEndElementTranslate(void *, const xmlChar *name) {
    TranslatingWriter &writer = TranslatingWriter::getInstance();
    writer.flushCharacters();
    writer.writeEndTag(asText(name));
}

void onEndElementModify(void *, const xmlChar *name) {
    ModifyingWriter &modifier = ModifyingWriter::getInstance();
    modifier.flushCharacters();
    modifier.insertMissing();
    modifier.writeEndTag(asText(name));
}

template <typename Serializer>
void onCharacters(void *ctx, const xmlChar *bytes, int length) {
    if (length <= 0 || !deliver(ctx, static_cast<std::size_t>(length))) return;
    Serializer::getInstance().gatherCharacters(asText(bytes), static_cast<std::size_t>(length));
}

template <typename Serializer>
void onIgnorableWhitespace(void *, const xmlChar *bytes, int length) {
    Serializer &serializer = Serializer::getInstance();
    serializer.flushCharacters();
    serializer.writeWhitespace(asText(bytes), length > 0 ? static_cast<std::size_t>(length) : 0);
}

template <typename Serializer>
void onProcessingInstruction(void *ctx, const xmlChar *target, const xmlChar *data) {
    xmlSAX2ProcessingInstruction(ctx, target, data);
    // With no element nodes built, the library default hangs every processing
    // instruction of the content on the document node: take it off again, so
    // that memory stays flat whatever their number.
    auto *ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    if (ctxt != nullptr && ctxt->inSubset == 0 && ctxt->node == nullptr && ctxt->myDoc != nullptr) {
        xmlNodePtr last = ctxt->myDoc->last;
        if (last != nullptr && last->type == XML_PI_NODE) {
            xmlUnlinkNode(last);
            xmlFreeNode(last);
        }
    }
    // No flush: text around a processing instruction is written after it, as one text.
    Serializer::getInstance().writeProcessingInstruction(asText(target), asText(data));
}

template <typename Serializer>
void onComment(void *, const xmlChar *value) {
    Serializer &serializer = Serializer::getInstance();
    serializer.flushCharacters();
    serializer.writeComment(asText(value));
}

template <typename Serializer>
void onCData(void *, const xmlChar *bytes, int length) {
    Serializer &serializer = Serializer::getInstance();
    serializer.flushCharacters();
    serializer.writeCData(asText(bytes), length > 0 ? static_cast<std::size_t>(length) : 0);
}

void onExternalSubset(void *ctx, const xmlChar *name, const xmlChar *publicId, const xmlChar *systemId) {
    xmlSAX2ExternalSubset(ctx, name, publicId, systemId);
}

template <typename Serializer>
xmlSAXHandler makeRewriteHandler(endElementSAXFunc i_pfnEndElement) {
    xmlSAXHandler handler{};
    handler.internalSubset = onInternalSubset<Serializer>;
    handler.isStandalone = xmlSAX2IsStandalone;
    handler.hasInternalSubset = xmlSAX2HasInternalSubset;
    handler.hasExternalSubset = xmlSAX2HasExternalSubset;
    handler.resolveEntity = xmlSAX2ResolveEntity;
    handler.getEntity = onGetEntity;
    handler.entityDecl = xmlSAX2EntityDecl;
    handler.notationDecl = xmlSAX2NotationDecl;
    handler.attributeDecl = xmlSAX2AttributeDecl;
    handler.elementDecl = xmlSAX2ElementDecl;
    handler.unparsedEntityDecl = xmlSAX2UnparsedEntityDecl;
    handler.setDocumentLocator = xmlSAX2SetDocumentLocator;
    handler.startDocument = onStartDocument<Serializer>;
    handler.endDocument = onEndDocument;
    handler.startElement = onStartElement<Serializer>;
    handler.endElement = i_pfnEndElement;
    handler.reference = xmlSAX2Reference;
    handler.characters = onCharacters<Serializer>;
    handler.ignorableWhitespace = onIgnorableWhitespace<Serializer>;
    handler.processingInstruction = onProcessingInstruction<Serializer>;
    handler.comment = onComment<Serializer>;
    handler.warning = warningSAXHandler;
    handler.error = errorSAXHandler;
    handler.fatalError = errorSAXHandler;
    handler.getParameterEntity = xmlSAX2GetParameterEntity;
    handler.cdataBlock = onCData<Serializer>;
    handler.externalSubset = onExternalSubset;
    // Not the SAX2 marker: the parser reports elements by qualified name.
    handler.initialized = 0;
    return handler;
}

void traceMessage(const char *i_szFirstLine, const char *i_szFormat, va_list i_arguments) {
    if (!traceOn()) return;
    trace(i_szFirstLine);
    char buffer[1024];
    std::vsnprintf(buffer, sizeof buffer, i_szFormat != nullptr ? i_szFormat : "", i_arguments);
    trace(buffer);
}

}  // namespace

// The parser's own formats.
#pragma GCC diagnostic ignored "-Wformat-nonliteral"

void warningSAXHandler(void *, const char *i_szFormat, ...) {
    va_list arguments;
    va_start(arguments, i_szFormat);
    traceMessage("warningSAXHandler:", i_szFormat, arguments);
    va_end(arguments);
}

void errorSAXHandler(void *, const char *i_szFormat, ...) {
    va_list arguments;
    va_start(arguments, i_szFormat);
    traceMessage("errorSAXHandler:", i_szFormat, arguments);
    va_end(arguments);
}

xmlSAXHandler *translationHandler() {
    static xmlSAXHandler handler = makeRewriteHandler<TranslatingWriter>(onEndElementTranslate);
    return &handler;
}

xmlSAXHandler *modificationHandler() {
    static xmlSAXHandler handler = makeRewriteHandler<ModifyingWriter>(onEndElementModify);
    return &handler;
}

xmlSAXHandler *checkHandler() {
    static xmlSAXHandler handler = [] {
        xmlSAXHandler check{};
        check.warning = warningSAXHandler;
        check.error = errorSAXHandler;
        check.fatalError = errorSAXHandler;
        return check;
    }();
    return &handler;
}
