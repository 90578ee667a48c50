/*
 * Parses XML with libxml2, into a tree or as a stream of SAX events, and keeps the first error for
 * the caller. Each parse first scans for an element with too many attributes, then limits the
 * external files the document may load, and then directs the parser's errors to the caller's
 * XmlError. The document's rules, the capture target and the collected library messages are shared
 * by the whole process, so parses belong on one thread. Messages that libxml2 and libxslt print
 * are gathered separately, from catchLibraryMessages on, until a caller clears them.
 */
#include "tools/XmlFiles.h"

#include "src/xml/MarkupScan.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <libxml/SAX2.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>
#include <libxslt/xsltutils.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orvane::tool {
namespace {

// Enough for the tree parses: the read functions hand the finished document to the caller, so the
// context no longer holds one.
struct ParserContextFree {
    void operator()(xmlParserCtxt *i_pContext) const { xmlFreeParserCtxt(i_pContext); }
};
// A parser's context with the partial document its DTD handlers made.
struct StreamContextFree {
    void operator()(xmlParserCtxt *i_pContext) const {
        // xmlFreeParserCtxt does not free the document, and streamDocument gives it to nobody, so
        // it would leak without this.
        if (i_pContext->myDoc != nullptr) xmlFreeDoc(i_pContext->myDoc);
        i_pContext->myDoc = nullptr;
        xmlFreeParserCtxt(i_pContext);
    }
};

// Keeps the first error of a parse; warnings do not stop a parse and are
// left out.
void keepFirst(XmlError &io_error, const xmlError *i_pError) {
    // Later errors are often consequences of the first, so once one is found the rest are dropped.
    if (io_error.found() || i_pError == nullptr || i_pError->level < XML_ERR_ERROR) return;
    io_error.line = i_pError->line;
    // For parser errors libxml2 puts the column in int2.
    io_error.column = i_pError->int2;
    io_error.message = i_pError->message != nullptr ? i_pError->message : "unknown error";
    while (!io_error.message.empty() && (io_error.message.back() == '\n' || io_error.message.back() == ' '))
        io_error.message.pop_back();
}

// The parse under way: the structured handler of a parser context gets the
// context, not a user pointer, so the target of the capture is held here
// (the command parses on one thread).
XmlError *g_pCapture = nullptr;

// Does nothing while no parse started here is under way, because the target is then null.
void captureParserError(void *, xmlErrorPtr i_pError) {
    if (g_pCapture != nullptr) keepFirst(*g_pCapture, i_pError);
}

// The text grows until clearLibraryMessages empties it; print also sends each piece to standard
// error as it arrives.
struct LibraryMessages {
    std::string text;
    bool print = false;
};

LibraryMessages &libraryMessages() {
    static LibraryMessages messages;
    return messages;
}

// libxml2 may deliver one line in several calls, so the pieces are appended as they come, with no
// newline added. A piece longer than 2047 bytes is cut.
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

// ---- what the command's own parses read ----------------------------------------

// The document read for now: its folder's real path (empty: none) and its file.
struct ReadDocument {
    std::string folder;
    // Device and inode identify the file itself, however its path is spelled.
    dev_t device = 0;
    ino_t inode = 0;
    bool named = false;
};
// In its default state it admits nothing: no file is named, and mayRead refuses when the folder is
// empty.
ReadDocument g_readDocument;

// Empty when the path does not exist or cannot be resolved, which mayRead takes as a refusal.
std::string realPathOf(const std::string &i_path) {
    char *real = ::realpath(i_path.c_str(), nullptr);
    if (real == nullptr) return std::string();
    std::string result(real);
    std::free(real);
    return result;
}

// A local file, at or under the folder, regular and not the kernel's.
bool mayRead(const std::string &i_path) {
    // Links and .. are resolved before the comparison, so a link inside the folder that leads out
    // of it is refused.
    const std::string real = realPathOf(i_path);
    const std::string &folder = g_readDocument.folder;
    if (real.empty() || folder.empty() || real.compare(0, folder.size(), folder) != 0) return false;
    // A common beginning is not enough: with the folder /work/doc, the file /work/docs/a.dtd
    // matches as text, but the next character is s and not a slash. The root folder already ends
    // in its slash and needs no such test.
    if (real.size() > folder.size() && folder != "/" && real[folder.size()] != '/') return false;
    struct stat info {};
    struct statfs system {};
    // Files under /proc and /sys can look regular to stat, so the file system's type is checked as
    // well.
    return ::stat(real.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::statfs(real.c_str(), &system) == 0 &&
           system.f_type != PROC_SUPER_MAGIC && system.f_type != SYSFS_MAGIC;
}

// libxml2 calls this for the files a parse wants to load; a null answer refuses the file. URL
// forms of local paths are reduced to plain paths first, because the checks work on the file
// system.
xmlParserInputPtr loadWithinRules(const char *i_szUrl, const char *i_szId, xmlParserCtxtPtr io_pContext) {
    if (i_szUrl == nullptr) return nullptr;
    std::string path = i_szUrl;
    // The cut keeps the path's leading slash: of the 17 characters matched, 16 are dropped,
    // leaving for example /a.dtd.
    if (path.compare(0, 17, "file://localhost/") == 0) path = path.substr(16);
    else if (path.compare(0, 8, "file:///") == 0) path = path.substr(7);
    else if (path.compare(0, 6, "file:/") == 0 && path.compare(0, 7, "file://") != 0) path = path.substr(5);
    else {
        // Looks for a scheme, that is letters, digits, +, - or . followed by a colon. In dir/a:b
        // the slash stops the loop before the colon, so it stays a local path. A file URL naming
        // another host is refused here.
        std::size_t i = 0;
        while (i < path.size() && (std::isalnum(static_cast<unsigned char>(path[i])) != 0 || path[i] == '+' ||
                                   path[i] == '-' || path[i] == '.'))
            ++i;
        if (i > 0 && i < path.size() && path[i] == ':') return nullptr;  // a scheme: not a local file
    }
    struct stat info {};
    // The document being parsed is admitted by identity, even where mayRead would refuse it, for
    // instance when it is a pipe.
    const bool named = g_readDocument.named && ::stat(path.c_str(), &info) == 0 &&
                       info.st_dev == g_readDocument.device && info.st_ino == g_readDocument.inode;
    if (!named && !mayRead(path)) return nullptr;
    return xmlNoNetExternalEntityLoader(i_szUrl, i_szId, io_pContext);
}

// The steps common to parseFile and parseMemory; i_read is the one that differs. A null result
// always comes with an error. The reverse does not hold: libxml2 reports some errors without
// rejecting the document, so callers judge by the pointer.
Document parseWith(xmlDoc *(*i_read)(xmlParserCtxt *, const std::string &, int), const std::string &i_source,
                   XmlError &o_error, int i_options) {
    o_error = XmlError();
    std::unique_ptr<xmlParserCtxt, ParserContextFree> context(xmlNewParserCtxt());
    if (!context) {
        o_error.message = "out of memory";
        return nullptr;
    }
    context->sax->serror = captureParserError;
    // The earlier target is put back after the parse, so a parse started within another does not
    // take over its errors.
    XmlError *previous = g_pCapture;
    g_pCapture = &o_error;
    Document document(i_read(context.get(), i_source, i_options));
    g_pCapture = previous;
    if (!document && !o_error.found()) o_error.message = "the file cannot be parsed";
    return document;
}

}  // namespace

// Sets the rules for one document and installs the loader until the object is destroyed. An empty
// path, used for documents in memory, gives neither a folder nor a named file, so every external
// file is refused. Two of these must not overlap: the destructor of the inner one clears the rules
// of the outer.
ReadsOfDocument::ReadsOfDocument(const std::string &i_path) : m_pfnPrevious(xmlGetExternalEntityLoader()) {
    g_readDocument = ReadDocument();
    if (!i_path.empty()) {
        const std::size_t slash = i_path.rfind('/');
        // The slash stays in the folder's name so that /a.xml gives / and not an empty string; a
        // bare file name uses the current folder.
        g_readDocument.folder = realPathOf(slash == std::string::npos ? std::string(".") : i_path.substr(0, slash + 1));
        struct stat info {};
        if (::stat(i_path.c_str(), &info) == 0) {
            g_readDocument.named = true;
            g_readDocument.device = info.st_dev;
            g_readDocument.inode = info.st_ino;
        }
    }
    xmlSetExternalEntityLoader(loadWithinRules);
}

ReadsOfDocument::~ReadsOfDocument() {
    xmlSetExternalEntityLoader(m_pfnPrevious);
    g_readDocument = ReadDocument();
}

// Scans the bytes when given, otherwise the file. An empty answer also covers a file that cannot
// be opened, leaving the parse that follows to report it.
std::string attributeProblem(const std::string &i_path, const std::string *i_pBytes) {
    orvane::xml::MarkupScan scan;
    if (i_pBytes != nullptr) {
        scan.scan(i_pBytes->data(), i_pBytes->size());
    } else {
        // O_NONBLOCK keeps the open from waiting for a writer when the path is a pipe.
        int fd = ::open(i_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return std::string();
        struct stat info {};
        // Only regular files are scanned: reading a pipe here would use up the bytes the parse
        // needs.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
            char block[1 << 16];
            ssize_t got;
            while (!scan.exceeded() && (got = ::read(fd, block, sizeof block)) > 0)
                scan.scan(block, static_cast<std::size_t>(got));
        }
        ::close(fd);
    }
    if (!scan.exceeded()) return std::string();
    return "an element with more than " + std::to_string(orvane::xml::kMaxAttributes) +
           " attributes, more than the library reads";
}

std::string XmlError::text() const {
    if (line <= 0) return message;
    return "line " + std::to_string(line) + (column > 0 ? ", column " + std::to_string(column) : std::string()) + ": " +
           message;
}

Document parseFile(const std::string &i_path, XmlError &o_error, int i_options) {
    o_error = XmlError();
    o_error.message = attributeProblem(i_path, nullptr);
    if (o_error.found()) return nullptr;
    // Has to be a named variable: a temporary would be destroyed at once and the rules would be
    // gone before the parse.
    ReadsOfDocument reads(i_path);
    return parseWith([](xmlParserCtxt *context, const std::string &path,
                        int options) { return xmlCtxtReadFile(context, path.c_str(), nullptr, options); },
                     i_path, o_error, i_options);
}

Document parseMemory(const std::string &i_bytes, XmlError &o_error, int i_options) {
    o_error = XmlError();
    o_error.message = attributeProblem(std::string(), &i_bytes);
    if (o_error.found()) return nullptr;
    ReadsOfDocument reads{std::string()};
    return parseWith(
        [](xmlParserCtxt *context, const std::string &bytes, int options) {
            return xmlCtxtReadMemory(context, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, options);
        },
        i_bytes, o_error, i_options);
}

XmlError firstError(const std::string &i_path) {
    XmlError error;
    xmlSAXHandler handler;
    // Zeroed so that every callback counts as not given; streamDocument fills in those it needs
    // and the content is passed over without building a tree.
    std::memset(&handler, 0, sizeof handler);
    streamDocument(i_path, nullptr, handler, nullptr, error);
    return error;
}

// Runs the caller's callbacks over a file, or over i_pBytes when given. The handler table is taken
// by value, so the entries filled in below do not change the caller's. Returns false if any error
// was captured, even one that leaves the document well-formed.
bool streamDocument(const std::string &i_path, const std::string *i_pBytes, xmlSAXHandler i_handler, void *i_pState,
                    XmlError &o_error) {
    o_error = XmlError();
    o_error.message = attributeProblem(i_path, i_pBytes);
    if (o_error.found()) return false;
    ReadsOfDocument reads(i_pBytes != nullptr ? std::string() : i_path);
    // Without this mark libxml2 uses neither the namespace-aware element callbacks nor the
    // structured error handler.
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
    // This one creates the document in which the declarations are stored. A caller that supplies
    // its own startDocument must call xmlSAX2StartDocument from it.
    fill(i_handler.startDocument, xmlSAX2StartDocument);
    fill(i_handler.endDocument, xmlSAX2EndDocument);
    // Set without fill, so it replaces a handler the caller may have given; the errors always go
    // to o_error.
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
    // Comes after the table is in place, because some options change entries of the context's
    // handler table.
    xmlCtxtUseOptions(context.get(), kParseOptions);
    // The state travels in _private, not as user data: libxml2's own handlers filled in above
    // expect their first argument to be the parser context. Callbacks reach the state through that
    // context.
    context->_private = i_pState;
    XmlError *previous = g_pCapture;
    g_pCapture = &o_error;
    xmlParseDocument(context.get());
    g_pCapture = previous;
    if (!context->wellFormed && !o_error.found()) o_error.message = "not well-formed";
    return !o_error.found();
}

// Replaces the generic error functions of both libraries and leaves them in place; a second call
// only changes whether the messages are printed too.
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
        // Skipped lines do not count towards the three that are kept.
        if (line.find_first_not_of(" ^\t\r") == std::string::npos || line.compare(0, 1, " ") == 0) continue;
        summary += (summary.empty() ? "" : "; ") + line;
        ++lines;
    }
    // Cut at 400 bytes, so that one failure does not fill the screen.
    return summary.size() > 400 ? summary.substr(0, 400) + "..." : summary;
}

std::string textOf(const xmlNode *i_pNode) {
    if (i_pNode == nullptr) return std::string();
    XmlString content(xmlNodeGetContent(i_pNode));
    return content ? reinterpret_cast<const char *>(content.get()) : std::string();
}

// An attribute that is absent and one that is empty both give an empty string; a caller that must
// tell them apart cannot use this.
std::string attributeOf(const xmlNode *i_pElement, const char *i_szName) {
    if (i_pElement == nullptr) return std::string();
    XmlString value(xmlGetProp(i_pElement, reinterpret_cast<const xmlChar *>(i_szName)));
    return value ? reinterpret_cast<const char *>(value.get()) : std::string();
}

// Unlike the two functions above, it needs a node that is not null. The prefix is the one written
// in the document, as in xsl:template, so the same namespace can appear under different names.
std::string qualifiedName(const xmlNode *i_pNode) {
    std::string name = reinterpret_cast<const char *>(i_pNode->name);
    if (i_pNode->ns != nullptr && i_pNode->ns->prefix != nullptr)
        name = reinterpret_cast<const char *>(i_pNode->ns->prefix) + (":" + name);
    return name;
}

}  // namespace orvane::tool
