#include "xml/ReadPolicy.h"

#include "frame/Trace.h"
#include "frame/WorkFolder.h"
#include "platform/Platform.h"
#include "xml/Expansion.h"
#include "xml/MarkupScan.h"
#include "xml/Owners.h"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/globals.h>
#include <libxml/parserInternals.h>
#include <libxml/uri.h>
#include <libxml/xmlIO.h>

#include <cctype>
#include <cstring>
#include <memory>

namespace orvane::xml {
namespace {

const char kOutside[] = "Refused: '%s' lies outside the folders this document may read\n";
const char kNetwork[] = "Refused: '%s' is not a local file (no network access)\n";
const char kNotRegular[] = "Refused: '%s' is not a regular file\n";
const char kSystemFile[] = "Refused: '%s' is a file of the system (/proc, /sys)\n";
const char kTooManyAttributes[] = "Refused: an element with more than %s attributes\n";
const char kEntityAttributes[] = "Refused: the entity '%s' holds an element with more than 10000 attributes\n";
const char kDtdNotRead[] = "DTD not read: '%s' is outside the folders this document may read\n";

// The scope in force in each thread, and whether the next load of the
// thread is the external subset of a document: a DTD that cannot be read is
// left out as libxml2 leaves out one that is missing, instead of failing the
// parse.
platform::ThreadSlot &scopeSlot() {
    static platform::ThreadSlot slot;
    return slot;
}
platform::ThreadSlot &externalSubsetSlot() {
    static platform::ThreadSlot slot;
    return slot;
}
bool takeExternalSubsetNext() {
    const bool next = externalSubsetSlot().get() != nullptr;
    externalSubsetSlot().set(nullptr);
    return next;
}
void setExternalSubsetNext(bool i_bNext) {
    static char s_cMarker;
    externalSubsetSlot().set(i_bNext ? &s_cMarker : nullptr);
}

bool startsWith(const std::string &i_sText, const char *i_szPrefix) {
    return i_sText.compare(0, std::strlen(i_szPrefix), i_szPrefix) == 0;
}

// At or under the folder: the folder itself, or a path that goes on after it with a '/'.
bool isAtOrUnder(const std::string &i_sPath, const std::string &i_sFolder) {
    if (i_sFolder.empty() || i_sPath.compare(0, i_sFolder.size(), i_sFolder) != 0) return false;
    return i_sPath.size() == i_sFolder.size() || i_sFolder.back() == '/' || i_sPath[i_sFolder.size()] == '/';
}

// ---- the attribute watch on an input ------------------------------------------------

struct WatchedInput {
    xmlInputReadCallback pfnRead;
    xmlInputCloseCallback pfnClose;
    void *pContext;
    MarkupScan scan;
};

int readWatched(void *io_pContext, char *o_pBuffer, int i_iLength) {
    auto *input = static_cast<WatchedInput *>(io_pContext);
    if (input->scan.exceeded()) return 0;
    int got = input->pfnRead(input->pContext, o_pBuffer, i_iLength);
    if (got <= 0) return got;
    std::size_t allowed = input->scan.scan(o_pBuffer, static_cast<std::size_t>(got));
    if (!input->scan.exceeded()) return got;
    // The parser meets the end of its input inside the start tag, and fails.
    const std::string limit = std::to_string(kMaxAttributes);
    refuse(kTooManyAttributes, limit);
    // A parse outside the policy (the workflow's header pass) leaves the
    // report to the parse that then reads the document whole.
    if (ReadScope::current() != nullptr) xmlGenericError(xmlGenericErrorContext, kTooManyAttributes, limit.c_str());
    return static_cast<int>(allowed);
}

int closeWatched(void *io_pContext) {
    std::unique_ptr<WatchedInput> input(static_cast<WatchedInput *>(io_pContext));
    return input->pfnClose != nullptr ? input->pfnClose(input->pContext) : 0;
}

// ---- reading from memory ---------------------------------------------------------------

struct MemoryInput {
    const char *pNext;
    std::size_t iLeft;
};

int readMemory(void *io_pContext, char *o_pBuffer, int i_iLength) {
    auto *input = static_cast<MemoryInput *>(io_pContext);
    std::size_t length = i_iLength > 0 ? static_cast<std::size_t>(i_iLength) : 0;
    if (length > input->iLeft) length = input->iLeft;
    std::memcpy(o_pBuffer, input->pNext, length);
    input->pNext += length;
    input->iLeft -= length;
    return static_cast<int>(length);
}

int closeMemory(void *io_pContext) {
    delete static_cast<MemoryInput *>(io_pContext);
    return 0;
}

// ---- the entity loader ------------------------------------------------------------------

// An input on a file already opened and checked; it closes the descriptor.
xmlParserInputPtr inputOnDescriptor(xmlParserCtxtPtr io_pContext, int i_iDescriptor, const char *i_szUrl) {
    xmlParserInputBufferPtr buffer = xmlParserInputBufferCreateFd(i_iDescriptor, XML_CHAR_ENCODING_NONE);
    if (buffer == nullptr) {
        platform::closeDescriptor(i_iDescriptor);
        return nullptr;
    }
    watchAttributes(buffer);
    xmlParserInputPtr input = xmlNewIOInputStream(io_pContext, buffer, XML_CHAR_ENCODING_NONE);
    if (input == nullptr) {
        xmlFreeParserInputBuffer(buffer);
        return nullptr;
    }
    // Named by its URI as libxml2 names a file it opens itself, so that the
    // references inside it resolve against its own place.
    input->filename = reinterpret_cast<char *>(xmlCanonicPath(BAD_CAST i_szUrl));
    char *directory = xmlParserGetDirectory(i_szUrl);
    input->directory = directory;
    if (io_pContext->directory == nullptr && directory != nullptr)
        io_pContext->directory = reinterpret_cast<char *>(xmlStrdup(BAD_CAST directory));
    return input;
}

// Traced, and written to libxml2's error output (where a host or the
// command sees libxml2's own messages) for a refusal that fails the parse.
xmlParserInputPtr refuseLoad(const char *i_szFormat, const char *i_szUrl, bool i_bExternalSubset) {
    if (i_bExternalSubset) {
        traceStr(kDtdNotRead, i_szUrl);
        return nullptr;
    }
    refuse(i_szFormat, i_szUrl);
    xmlGenericError(xmlGenericErrorContext, i_szFormat, i_szUrl);
    return nullptr;
}

xmlParserInputPtr loadExternalResource(const char *i_szUrl, const char *i_szId, xmlParserCtxtPtr io_pContext) {
    ReadScope *scope = ReadScope::current();
    if (scope == nullptr) return xmlNoNetExternalEntityLoader(i_szUrl, i_szId, io_pContext);
    const bool bExternalSubset = takeExternalSubsetNext();
    if (i_szUrl == nullptr || io_pContext == nullptr) return nullptr;
    adoptReadPolicy(io_pContext);

    std::string path;
    if (!localPathOf(i_szUrl, path)) return refuseLoad(kNetwork, i_szUrl, bExternalSubset);
    // A work copy's reference to a file beside it that its run folder does
    // not hold is read in the work folder, where such files were put when
    // the copies lay there (the scope holds the work folder with the run
    // folder); the file's own references resolve from there.
    std::string inWorkFolder;
    if (workFolderFileFor(path, inWorkFolder)) {
        path = inWorkFolder;
        i_szUrl = inWorkFolder.c_str();
    }
    // A refusal names the file as an absolute path, however the document wrote it.
    std::string shown;
    if (!platform::fullPathName(path, shown)) shown = path;
    // A document of the call is read as libxml2 reads it (a pipe, a link
    // elsewhere, a compressed file).
    if (scope->namesDocument(path)) {
        xmlParserInputPtr input = xmlNewInputFromFile(io_pContext, i_szUrl);
        if (input != nullptr && input->buf != nullptr && scope->watchesDocuments()) watchAttributes(input->buf);
        return input;
    }
    // Outside the folders by its very path: refused before anything is
    // looked up, so that the answer does not tell whether such a file exists.
    if (!scope->holdsPath(path)) return refuseLoad(kOutside, shown.c_str(), bExternalSubset);
    platform::OpenedFile file = platform::openRegularFile(path);
    if (file.descriptor < 0) {
        if (file.kind == platform::FileKind::SPECIAL) return refuseLoad(kNotRegular, shown.c_str(), bExternalSubset);
        if (file.kind == platform::FileKind::SYSTEM) return refuseLoad(kSystemFile, shown.c_str(), bExternalSubset);
        // Missing: libxml2 carries on without it, as it always did.
        return nullptr;
    }
    // Through a link, or a folder swapped for one, the file may lie elsewhere.
    if (!scope->holdsPath(file.realPath)) {
        platform::closeDescriptor(file.descriptor);
        return refuseLoad(kOutside, shown.c_str(), bExternalSubset);
    }
    scope->countRead(file.identity, file.size);
    return inputOnDescriptor(io_pContext, file.descriptor, i_szUrl);
}

// The loader is a function of this library: a host that unloads the
// library and goes on parsing gets libxml2's loader without network access
// back, as the library always left it, instead of a dangling one.
struct LoaderAtUnload {
    ~LoaderAtUnload() {
        if (xmlGetExternalEntityLoader() == loadExternalResource)
            xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
    }
};
const LoaderAtUnload s_loaderAtUnload;

}  // namespace

std::string folderOf(const std::string &i_sPath) {
    const std::size_t slash = i_sPath.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return i_sPath.substr(0, slash);
}

ReadScope::ReadScope(const std::vector<std::string> &i_vFolders, const std::vector<std::string> &i_vDocuments,
                     DocumentOrigin i_eOrigin)
    : m_pOuter(static_cast<ReadScope *>(scopeSlot().get())), m_eOrigin(i_eOrigin) {
    // Installed for good, as the no-network loader it replaces was: outside
    // a scope it is that loader.
    xmlSetExternalEntityLoader(loadExternalResource);
    std::vector<std::string> vFolders = i_vFolders;
    for (const std::string &sFolder : i_vFolders) {
        std::string sWorkFolder;
        if (workFolderOfRunFolder(sFolder, sWorkFolder)) vFolders.push_back(sWorkFolder);
    }
    for (const std::string &sFolder : vFolders) {
        Folder folder;
        if (sFolder.empty() || !platform::fullPathName(sFolder, folder.sLexical)) continue;
        if (folder.sLexical.size() > 1 && folder.sLexical.back() == '/') folder.sLexical.pop_back();
        folder.sReal = platform::realPath(folder.sLexical);
        m_vFolders.push_back(folder);
    }
    for (const std::string &sDocument : i_vDocuments) {
        const platform::FileIdentity identity = platform::identityOf(sDocument);
        if (identity.known) m_vDocuments.push_back(identity);
    }
    scopeSlot().set(this);
}

ReadScope::~ReadScope() { scopeSlot().set(m_pOuter); }

ReadScope *ReadScope::current() { return static_cast<ReadScope *>(scopeSlot().get()); }

void ReadScope::markRefused() {
    for (ReadScope *scope = this; scope != nullptr; scope = scope->m_pOuter) scope->m_bRefused = true;
}

bool ReadScope::holdsPath(const std::string &i_sPath) const {
    std::string lexical;
    if (!platform::fullPathName(i_sPath, lexical)) return false;
    const std::string real = platform::realPath(lexical);
    for (const Folder &folder : m_vFolders) {
        if (!real.empty()) {
            // Where it really lies decides, once it exists.
            if (!folder.sReal.empty() && isAtOrUnder(real, folder.sReal)) return true;
            continue;
        }
        if (isAtOrUnder(lexical, folder.sLexical) || (!folder.sReal.empty() && isAtOrUnder(lexical, folder.sReal)))
            return true;
    }
    return false;
}

void ReadScope::boundReferences(xmlParserCtxtPtr io_pContext) {
    m_vBounds.push_back(std::make_unique<ReferenceBound>(io_pContext));
}

void ReadScope::countRead(const platform::FileIdentity &i_identity, std::uint64_t i_iSize) {
    for (const platform::FileIdentity &known : m_vRead)
        if (known == i_identity) return;
    m_vRead.push_back(i_identity);
    m_iReadBytes += i_iSize;
}

bool ReadScope::namesDocument(const std::string &i_sPath) const {
    if (m_vDocuments.empty()) return false;
    const platform::FileIdentity identity = platform::identityOf(i_sPath);
    if (!identity.known) return false;
    for (const platform::FileIdentity &document : m_vDocuments)
        if (document == identity) return true;
    return false;
}

void refuse(const char *i_szFormat, const std::string &i_sSubject) {
    traceStr(i_szFormat, i_sSubject.c_str());
    if (ReadScope *scope = ReadScope::current()) scope->markRefused();
}

bool localPathOf(const std::string &i_sUri, std::string &o_sPath) {
    o_sPath.clear();
    std::string rest;
    if (startsWith(i_sUri, "file://localhost/")) rest = i_sUri.substr(16);
    else if (startsWith(i_sUri, "file:///")) rest = i_sUri.substr(7);
    else if (startsWith(i_sUri, "file://")) return false;  // a file on another host
    else if (startsWith(i_sUri, "file:/")) rest = i_sUri.substr(5);
    else {
        // Any other scheme ("http:", "ftp:", ...) names no local file.
        std::size_t i = 0;
        while (i < i_sUri.size() && (std::isalnum(static_cast<unsigned char>(i_sUri[i])) != 0 || i_sUri[i] == '+' ||
                                     i_sUri[i] == '-' || i_sUri[i] == '.'))
            ++i;
        if (i > 0 && i < i_sUri.size() && i_sUri[i] == ':' && std::isalpha(static_cast<unsigned char>(i_sUri[0])))
            return false;
        rest = i_sUri;
    }
    if (rest.empty()) return false;
    // libxml2 opens the text as it is, or else its unescaped form.
    if (rest.find('%') != std::string::npos && !platform::identityOf(rest).known) {
        XmlString unescaped(BAD_CAST xmlURIUnescapeString(rest.c_str(), 0, nullptr));
        if (unescaped != nullptr) rest = reinterpret_cast<const char *>(unescaped.get());
    }
    o_sPath = rest;
    return true;
}

void adoptReadPolicy(xmlParserCtxtPtr io_pContext) {
    if (io_pContext == nullptr || io_pContext->sax == nullptr ||
        io_pContext->sax == reinterpret_cast<xmlSAXHandlerPtr>(&xmlDefaultSAXHandler))
        return;
    if (io_pContext->sax->entityDecl == xmlSAX2EntityDecl) io_pContext->sax->entityDecl = declareEntityWithinLimits;
    if (io_pContext->sax->externalSubset == xmlSAX2ExternalSubset)
        io_pContext->sax->externalSubset = readExternalSubset;
    // A document's own parse (the contexts of its entities get the private
    // data of their document's context, and with it its bound).
    ReadScope *scope = ReadScope::current();
    if (scope != nullptr && io_pContext->_private == nullptr && io_pContext->sax->getEntity == xmlSAX2GetEntity)
        scope->boundReferences(io_pContext);
}

void readExternalSubset(void *io_pContext, const xmlChar *i_pName, const xmlChar *i_pExternalId,
                        const xmlChar *i_pSystemId) {
    setExternalSubsetNext(true);
    xmlSAX2ExternalSubset(io_pContext, i_pName, i_pExternalId, i_pSystemId);
    setExternalSubsetNext(false);
}

void watchAttributes(xmlParserInputBufferPtr io_pBuffer) {
    if (io_pBuffer == nullptr || io_pBuffer->readcallback == nullptr || io_pBuffer->readcallback == readWatched) return;
    auto *watched = new WatchedInput{io_pBuffer->readcallback, io_pBuffer->closecallback, io_pBuffer->context, {}};
    io_pBuffer->readcallback = readWatched;
    io_pBuffer->closecallback = closeWatched;
    io_pBuffer->context = watched;
}

void declareEntityWithinLimits(void *io_pContext, const xmlChar *i_pName, int i_iType, const xmlChar *i_pPublicId,
                               const xmlChar *i_pSystemId, xmlChar *i_pContent) {
    if (i_iType == XML_INTERNAL_GENERAL_ENTITY && i_pContent != nullptr) {
        MarkupScan scan;
        const char *content = reinterpret_cast<const char *>(i_pContent);
        scan.scan(content, std::strlen(content));
        if (scan.exceeded()) {
            // Left undeclared: a reference to it fails, and so does the parse.
            refuse(kEntityAttributes, reinterpret_cast<const char *>(i_pName));
            xmlGenericError(xmlGenericErrorContext, kEntityAttributes, reinterpret_cast<const char *>(i_pName));
            if (io_pContext != nullptr) static_cast<xmlParserCtxtPtr>(io_pContext)->wellFormed = 0;
            return;
        }
    }
    xmlSAX2EntityDecl(io_pContext, i_pName, i_iType, i_pPublicId, i_pSystemId, i_pContent);
}

xmlParserCtxtPtr createMemoryParserContext(const char *i_pBytes, std::size_t i_iLength) {
    if (i_pBytes == nullptr) return nullptr;
    // The context closes (and frees) the reader, also when it cannot be made.
    auto *input = new MemoryInput{i_pBytes, i_iLength};
    xmlParserCtxtPtr context =
        xmlCreateIOParserCtxt(nullptr, nullptr, readMemory, closeMemory, input, XML_CHAR_ENCODING_NONE);
    if (context == nullptr) return nullptr;
    if (context->input != nullptr) watchAttributes(context->input->buf);
    adoptReadPolicy(context);
    return context;
}

}  // namespace orvane::xml
