#include "tools/XmlFiles.h"

#include <libxml/SAX2.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>
#include <libxslt/xsltutils.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace orvane::tool {
namespace {

struct ParserContextFree {
    void operator()(xmlParserCtxt *i_pContext) const { xmlFreeParserCtxt(i_pContext); }
};
// A parser's context with the partial document its DTD handlers made.
struct StreamContextFree {
    void operator()(xmlParserCtxt *i_pContext) const {
        if (i_pContext->myDoc != nullptr) xmlFreeDoc(i_pContext->myDoc);
        i_pContext->myDoc = nullptr;
        xmlFreeParserCtxt(i_pContext);
    }
};

// Keeps the first error of a parse; warnings do not stop a parse and are
// left out.
void keepFirst(XmlError &io_error, const xmlError *i_pError) {
    if (io_error.found() || i_pError == nullptr || i_pError->level < XML_ERR_ERROR) return;
    io_error.line = i_pError->line;
    io_error.column = i_pError->int2;
    io_error.message = i_pError->message != nullptr ? i_pError->message : "unknown error";
    while (!io_error.message.empty() && (io_error.message.back() == '\n' || io_error.message.back() == ' '))
        io_error.message.pop_back();
}

// The parse under way: the structured handler of a parser context gets the
// context, not a user pointer, so the target of the capture is held here
// (the command parses on one thread).
XmlError *g_pCapture = nullptr;

void captureParserError(void *, xmlErrorPtr i_pError) {
    if (g_pCapture != nullptr) keepFirst(*g_pCapture, i_pError);
}

struct LibraryMessages {
    std::string text;
    bool print = false;
};

LibraryMessages &libraryMessages() {
    static LibraryMessages messages;
    return messages;
}

void keepLibraryMessage(void *, const char *i_szFormat, ...) {
    char line[2048];
    va_list arguments;
    va_start(arguments, i_szFormat);
    std::vsnprintf(line, sizeof line, i_szFormat, arguments);
    va_end(arguments);
    LibraryMessages &messages = libraryMessages();
    if (messages.print) std::fputs(line, stderr);
    // The first lines explain a failure; the rest would only grow.
    if (messages.text.size() < 16384) messages.text += line;
}

Document parseWith(xmlDoc *(*i_read)(xmlParserCtxt *, const std::string &, int), const std::string &i_source,
                   XmlError &o_error, int i_options) {
    o_error = XmlError();
    std::unique_ptr<xmlParserCtxt, ParserContextFree> context(xmlNewParserCtxt());
    if (!context) {
        o_error.message = "out of memory";
        return nullptr;
    }
    context->sax->serror = captureParserError;
    XmlError *previous = g_pCapture;
    g_pCapture = &o_error;
    Document document(i_read(context.get(), i_source, i_options));
    g_pCapture = previous;
    if (!document && !o_error.found()) o_error.message = "the file cannot be parsed";
    return document;
}

}  // namespace

std::string XmlError::text() const {
    if (line <= 0) return message;
    return "line " + std::to_string(line) + (column > 0 ? ", column " + std::to_string(column) : std::string()) + ": " +
           message;
}

Document parseFile(const std::string &i_path, XmlError &o_error, int i_options) {
    return parseWith([](xmlParserCtxt *context, const std::string &path,
                        int options) { return xmlCtxtReadFile(context, path.c_str(), nullptr, options); },
                     i_path, o_error, i_options);
}

Document parseMemory(const std::string &i_bytes, XmlError &o_error, int i_options) {
    return parseWith(
        [](xmlParserCtxt *context, const std::string &bytes, int options) {
            return xmlCtxtReadMemory(context, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, options);
        },
        i_bytes, o_error, i_options);
}

XmlError firstError(const std::string &i_path) {
    XmlError error;
    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    streamDocument(i_path, nullptr, handler, nullptr, error);
    return error;
}

bool streamDocument(const std::string &i_path, const std::string *i_pBytes, xmlSAXHandler i_handler, void *i_pState,
                    XmlError &o_error) {
    o_error = XmlError();
    i_handler.initialized = XML_SAX2_MAGIC;
    // libxml2's own handlers keep the document type and its entities, which
    // entity references in the content need.
    auto fill = [](auto &entry, auto function) {
        if (entry == nullptr) entry = function;
    };
    fill(i_handler.internalSubset, xmlSAX2InternalSubset);
    fill(i_handler.externalSubset, xmlSAX2ExternalSubset);
    fill(i_handler.isStandalone, xmlSAX2IsStandalone);
    fill(i_handler.hasInternalSubset, xmlSAX2HasInternalSubset);
    fill(i_handler.hasExternalSubset, xmlSAX2HasExternalSubset);
    fill(i_handler.resolveEntity, xmlSAX2ResolveEntity);
    fill(i_handler.getEntity, xmlSAX2GetEntity);
    fill(i_handler.getParameterEntity, xmlSAX2GetParameterEntity);
    fill(i_handler.entityDecl, xmlSAX2EntityDecl);
    fill(i_handler.attributeDecl, xmlSAX2AttributeDecl);
    fill(i_handler.elementDecl, xmlSAX2ElementDecl);
    fill(i_handler.notationDecl, xmlSAX2NotationDecl);
    fill(i_handler.unparsedEntityDecl, xmlSAX2UnparsedEntityDecl);
    fill(i_handler.startDocument, xmlSAX2StartDocument);
    fill(i_handler.endDocument, xmlSAX2EndDocument);
    i_handler.serror = captureParserError;

    std::unique_ptr<xmlParserCtxt, StreamContextFree> context(
        i_pBytes != nullptr ? xmlCreateMemoryParserCtxt(i_pBytes->data(), static_cast<int>(i_pBytes->size()))
                            : xmlCreateURLParserCtxt(i_path.c_str(), kParseOptions));
    if (!context) {
        o_error.message = i_pBytes != nullptr ? "out of memory" : "the file cannot be read";
        return false;
    }
    // The context frees its handler table with xmlFree.
    auto *handler = static_cast<xmlSAXHandler *>(xmlMalloc(sizeof(xmlSAXHandler)));
    if (handler == nullptr) {
        o_error.message = "out of memory";
        return false;
    }
    std::memcpy(handler, &i_handler, sizeof(xmlSAXHandler));
    if (context->sax != nullptr) xmlFree(context->sax);
    context->sax = handler;
    xmlCtxtUseOptions(context.get(), kParseOptions);
    context->_private = i_pState;
    XmlError *previous = g_pCapture;
    g_pCapture = &o_error;
    xmlParseDocument(context.get());
    g_pCapture = previous;
    if (!context->wellFormed && !o_error.found()) o_error.message = "not well-formed";
    return !o_error.found();
}

void catchLibraryMessages(bool i_bPrintToo) {
    libraryMessages().print = i_bPrintToo;
    xmlSetGenericErrorFunc(nullptr, keepLibraryMessage);
    xsltSetGenericErrorFunc(nullptr, keepLibraryMessage);
}

void clearLibraryMessages() { libraryMessages().text.clear(); }

std::string firstLibraryMessage() {
    // The first lines that say something: a caret under an expression, or
    // the expression repeated, says nothing on one line.
    const std::string &text = libraryMessages().text;
    std::string summary;
    int lines = 0;
    std::size_t start = 0;
    while (start < text.size() && lines < 3) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.find_first_not_of(" ^\t\r") == std::string::npos || line.compare(0, 1, " ") == 0) continue;
        summary += (summary.empty() ? "" : "; ") + line;
        ++lines;
    }
    return summary.size() > 400 ? summary.substr(0, 400) + "..." : summary;
}

std::string textOf(const xmlNode *i_pNode) {
    if (i_pNode == nullptr) return std::string();
    XmlString content(xmlNodeGetContent(i_pNode));
    return content ? reinterpret_cast<const char *>(content.get()) : std::string();
}

std::string attributeOf(const xmlNode *i_pElement, const char *i_szName) {
    if (i_pElement == nullptr) return std::string();
    XmlString value(xmlGetProp(i_pElement, reinterpret_cast<const xmlChar *>(i_szName)));
    return value ? reinterpret_cast<const char *>(value.get()) : std::string();
}

std::string qualifiedName(const xmlNode *i_pNode) {
    std::string name = reinterpret_cast<const char *>(i_pNode->name);
    if (i_pNode->ns != nullptr && i_pNode->ns->prefix != nullptr)
        name = reinterpret_cast<const char *>(i_pNode->ns->prefix) + (":" + name);
    return name;
}

}  // namespace orvane::tool
