#include "stream/SaxHandlers.h"

#include "frame/Trace.h"
#include "stream/CopyWriter.h"
#include "stream/InternalSubset.h"
#include "xml/Expansion.h"
#include "xml/ReadPolicy.h"
#include "xml/SaxParse.h"
#include "xml/Text.h"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parserInternals.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using orvane::xml::asText;

// ---- entity expansion bound ---------------------------------------------------
// With entity substitution the parser hands over the replacement text of
// every reference: a small document whose entities refer to each other, or
// one large entity referenced many times, expands without end. Without a tree
// libxml2 does not see it, and the copy (with the text gathered between two
// tags) would grow with the expansion. Texts and attribute values handed over
// may exceed what was read so far (the document, and each external file it
// names once) by the rule of xml/Expansion.h; past that the parse is stopped
// and fails.
struct ExpansionGuard {
    xmlParserCtxtPtr pDocument = nullptr;  // the parse of the file itself
    std::uint64_t iDelivered = 0;
};

// The document type declaration, held back until its internal subset is
// complete.
struct PendingDoctype {
    bool bPending = false;
    std::string sName, sPublicId, sSystemId;
    bool bSystemId = false;
};

// What one copy's parse works on, reached from every callback through the
// _private of its parser context.
struct RewriteRun {
    CopyWriter &writer;
    ExpansionGuard expansion;
    PendingDoctype doctype;
};

RewriteRun &runOf(void *ctx) { return *static_cast<RewriteRun *>(static_cast<xmlParserCtxtPtr>(ctx)->_private); }
CopyWriter &writerOf(void *ctx) { return runOf(ctx).writer; }

std::uint64_t consumed(xmlParserCtxtPtr ctxt) {
    const orvane::xml::ReadScope *scope = orvane::xml::ReadScope::current();
    std::uint64_t read = scope != nullptr ? scope->readBytes() : 0;
    if (ctxt == nullptr || ctxt->input == nullptr) return read;
    return read + static_cast<std::uint64_t>(ctxt->input->consumed) +
           static_cast<std::uint64_t>(ctxt->input->cur - ctxt->input->base);
}

// False when the parse was stopped.
bool deliver(void *ctx, std::size_t i_iLength) {
    ExpansionGuard &guard = runOf(ctx).expansion;
    guard.iDelivered += i_iLength;
    if (orvane::xml::isWithinExpansionBound(guard.iDelivered, consumed(guard.pDocument))) return true;
    trace("parse error: entity expansion beyond the document's size, parse stopped");
    // The references of an entity are parsed in a context of their own.
    // Stopping leaves the document well-formed in the parser's eyes: mark it
    // not, so that the parse answers the stop.
    for (xmlParserCtxtPtr ctxt : {static_cast<xmlParserCtxtPtr>(ctx), guard.pDocument}) {
        if (ctxt == nullptr) continue;
        xmlStopParser(ctxt);
        ctxt->wellFormed = 0;
    }
    guard = ExpansionGuard{};
    return false;
}

// ---- the parser's messages ----------------------------------------------------

void traceMessage(const char *i_szFirstLine, const char *i_szFormat, va_list i_arguments) {
    if (!traceOn()) return;
    trace(i_szFirstLine);
    char buffer[1024];
    std::vsnprintf(buffer, sizeof buffer, i_szFormat != nullptr ? i_szFormat : "", i_arguments);
    trace(buffer);
}

// The parser's own formats.
#pragma GCC diagnostic push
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
#pragma GCC diagnostic pop

// ---- callbacks of the copy ------------------------------------------------------

// The parser names the document type before its internal subset; the
// declarations that libxml2 records in the document's DTD as they come are
// complete at the next event: the external subset, or failing that the
// first comment, processing instruction or element after the declaration.
void onInternalSubset(void *ctx, const xmlChar *name, const xmlChar *publicId, const xmlChar *systemId) {
    xmlSAX2InternalSubset(ctx, name, publicId, systemId);
    PendingDoctype &doctype = runOf(ctx).doctype;
    doctype.bPending = true;
    doctype.sName = orvane::xml::asTextOrEmpty(name);
    doctype.sPublicId = orvane::xml::asTextOrEmpty(publicId);
    doctype.bSystemId = systemId != nullptr;
    doctype.sSystemId = orvane::xml::asTextOrEmpty(systemId);
}

void writePendingDoctype(void *ctx) {
    RewriteRun &run = runOf(ctx);
    PendingDoctype &doctype = run.doctype;
    if (!doctype.bPending) return;
    doctype.bPending = false;
    auto *ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    const xmlDtd *pSubset = ctxt->myDoc != nullptr ? ctxt->myDoc->intSubset : nullptr;
    run.writer.writeDoctype(doctype.sName.c_str(), doctype.sPublicId.c_str(),
                            doctype.bSystemId ? doctype.sSystemId.c_str() : nullptr, internalSubsetText(pSubset));
}

// 1 inside the internal subset, 2 inside the external subset, 0 elsewhere.
int subsetOf(void *ctx) { return static_cast<xmlParserCtxtPtr>(ctx)->inSubset; }

// libxml2's callbacks hang a comment or processing instruction of a subset
// on the document's DTD without looking whether there is one.
bool hasSubsetNode(void *ctx) {
    auto *ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    if (ctxt->myDoc == nullptr) return false;
    return (ctxt->inSubset == 1 ? ctxt->myDoc->intSubset : ctxt->myDoc->extSubset) != nullptr;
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

void onStartDocument(void *ctx) {
    xmlSAX2StartDocument(ctx);
    auto *ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    RewriteRun &run = runOf(ctx);
    run.expansion = ExpansionGuard{ctxt, 0};
    run.writer.writeDeclaration(asText(ctxt->version));
}

void onStartElement(void *ctx, const xmlChar *name, const xmlChar **attributes) {
    writePendingDoctype(ctx);
    if (attributes != nullptr) {
        std::size_t iLength = 0;
        for (const xmlChar **pAttribute = attributes; pAttribute[0] != nullptr; pAttribute += 2)
            if (pAttribute[1] != nullptr) iLength += std::strlen(asText(pAttribute[1]));
        if (!deliver(ctx, iLength)) return;
    }
    writerOf(ctx).startElement(asText(name), reinterpret_cast<const char **>(attributes));
}

void onEndElement(void *ctx, const xmlChar *name) { writerOf(ctx).endElement(asText(name)); }

void onCharacters(void *ctx, const xmlChar *bytes, int length) {
    if (length <= 0 || !deliver(ctx, static_cast<std::size_t>(length))) return;
    writerOf(ctx).gatherCharacters(asText(bytes), static_cast<std::size_t>(length));
}

void onIgnorableWhitespace(void *ctx, const xmlChar *bytes, int length) {
    CopyWriter &writer = writerOf(ctx);
    writer.flushCharacters();
    writer.writeWhitespace(asText(bytes), length > 0 ? static_cast<std::size_t>(length) : 0);
}

void onProcessingInstruction(void *ctx, const xmlChar *target, const xmlChar *data) {
    // In the internal subset the library default records it in the DTD,
    // which the doctype writes; one of the external subset is no part of
    // the document.
    if (subsetOf(ctx) != 0) {
        if (hasSubsetNode(ctx)) xmlSAX2ProcessingInstruction(ctx, target, data);
        return;
    }
    xmlSAX2ProcessingInstruction(ctx, target, data);
    writePendingDoctype(ctx);
    // With no element nodes built, the library default hangs every processing
    // instruction of the content on the document node: take it off again, so
    // that memory stays flat whatever their number.
    auto *ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    if (ctxt->node == nullptr && ctxt->myDoc != nullptr) {
        xmlNodePtr last = ctxt->myDoc->last;
        if (last != nullptr && last->type == XML_PI_NODE) {
            xmlUnlinkNode(last);
            xmlFreeNode(last);
        }
    }
    // Text gathered before it is written before it: the order of the content stays.
    CopyWriter &writer = writerOf(ctx);
    writer.flushCharacters();
    writer.writeProcessingInstruction(asText(target), asText(data));
}

void onComment(void *ctx, const xmlChar *value) {
    // As a processing instruction: the DTD keeps one of the internal subset.
    if (subsetOf(ctx) != 0) {
        if (subsetOf(ctx) == 1 && hasSubsetNode(ctx)) xmlSAX2Comment(ctx, value);
        return;
    }
    writePendingDoctype(ctx);
    CopyWriter &writer = writerOf(ctx);
    writer.flushCharacters();
    writer.writeComment(asText(value));
}

void onCData(void *ctx, const xmlChar *bytes, int length) {
    CopyWriter &writer = writerOf(ctx);
    writer.flushCharacters();
    writer.writeCData(asText(bytes), length > 0 ? static_cast<std::size_t>(length) : 0);
}

// The parser reports the external subset right after the internal one,
// whether the document names one or not.
void onExternalSubset(void *ctx, const xmlChar *name, const xmlChar *publicId, const xmlChar *systemId) {
    writePendingDoctype(ctx);
    xmlSAX2ExternalSubset(ctx, name, publicId, systemId);
}

// The check's table: libxml2's own callbacks build the document node and
// its DTD as the declarations come, parameter entities included, with no
// element node, so that the check reads every declaration and entity that
// the copy reads, from the same subsets.
xmlSAXHandler makeCheckHandler() {
    xmlSAXHandler handler{};
    handler.internalSubset = xmlSAX2InternalSubset;
    handler.isStandalone = xmlSAX2IsStandalone;
    handler.hasInternalSubset = xmlSAX2HasInternalSubset;
    handler.hasExternalSubset = xmlSAX2HasExternalSubset;
    handler.resolveEntity = xmlSAX2ResolveEntity;
    handler.getEntity = onGetEntity;
    handler.entityDecl = orvane::xml::declareEntityWithinLimits;
    handler.notationDecl = xmlSAX2NotationDecl;
    handler.attributeDecl = xmlSAX2AttributeDecl;
    handler.elementDecl = xmlSAX2ElementDecl;
    handler.unparsedEntityDecl = xmlSAX2UnparsedEntityDecl;
    handler.setDocumentLocator = xmlSAX2SetDocumentLocator;
    handler.startDocument = xmlSAX2StartDocument;
    handler.endDocument = xmlSAX2EndDocument;
    handler.warning = warningSAXHandler;
    handler.error = errorSAXHandler;
    handler.fatalError = errorSAXHandler;
    handler.getParameterEntity = xmlSAX2GetParameterEntity;
    handler.externalSubset = xmlSAX2ExternalSubset;
    // Not the SAX2 marker: the parser reports elements by qualified name.
    handler.initialized = 0;
    return handler;
}

// The check's declarations, and the copy's own callbacks for the events
// that it writes.
xmlSAXHandler makeCopyHandler() {
    xmlSAXHandler handler = makeCheckHandler();
    handler.internalSubset = onInternalSubset;
    handler.startDocument = onStartDocument;
    handler.startElement = onStartElement;
    handler.endElement = onEndElement;
    handler.reference = xmlSAX2Reference;
    handler.characters = onCharacters;
    handler.ignorableWhitespace = onIgnorableWhitespace;
    handler.processingInstruction = onProcessingInstruction;
    handler.comment = onComment;
    handler.cdataBlock = onCData;
    handler.externalSubset = onExternalSubset;
    return handler;
}

}  // namespace

int parseInto(const char *i_szPath, CopyWriter &io_writer) {
    RewriteRun run{io_writer, ExpansionGuard{}, PendingDoctype{}};
    static const xmlSAXHandler handler = makeCopyHandler();
    return orvane::xml::parseFileWithSax(i_szPath, handler, &run);
}

namespace {

bool isWellFormed(const char *i_szPath, const char *i_szShown, orvane::xml::DocumentOrigin i_eOrigin) {
    // The check reads what the copy reads (the external parameter entities
    // of the subset and the external entities of the content too, under the
    // same rules), and reads names as XML with namespaces does, as every
    // reader of the copy will: a qualified name of two colons is no name
    // there. It builds nothing but the DTD.
    static const xmlSAXHandler handler = [] {
        xmlSAXHandler check = makeCheckHandler();
        check.initialized = XML_SAX2_MAGIC;
        return check;
    }();
    int iResult = i_szPath != nullptr ? orvane::xml::parseFileWithSax(i_szPath, handler, nullptr, i_eOrigin) : -1;
    if (iResult == 0) return true;
    traceStr("isFileWellFormed error '%s' not well formed !", i_szShown != nullptr ? i_szShown : i_szPath);
    return false;
}

}  // namespace

bool isFileWellFormed(const char *i_szPath, const char *i_szShown) {
    return isWellFormed(i_szPath, i_szShown, orvane::xml::DocumentOrigin::OUTSIDE);
}

bool isOwnCopyWellFormed(const char *i_szPath, const char *i_szShown) {
    return isWellFormed(i_szPath, i_szShown, orvane::xml::DocumentOrigin::OWN_COPY);
}
