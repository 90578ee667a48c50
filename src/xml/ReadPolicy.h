// What the parses of a call may read besides the documents the call names:
// the one rule for external entities (general and parameter), external
// DTDs, stylesheets a stylesheet imports and the documents its document()
// loads. libxml2 and libxslt fetch all of them through one entity loader,
// which this module installs: within a ReadScope it reads only regular files
// at or under the scope's folders (never through a link or a ".." out of
// them, never a device, a FIFO, a socket or a file of /proc or /sys) and
// nothing from the network; anything else is refused, traced with the URI,
// and fails the parse. Outside every scope (the host's own libxml2 work, the
// companions' dictionaries) it is libxml2's loader without network access,
// as it always was. Every input it opens is also watched for elements with
// too many attributes (xml/MarkupScan.h), but for a copy the library has
// just written itself.
#pragma once

#include "platform/Output.h"

#include <libxml/parser.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvane::xml {

class ReferenceBound;

// Whose bytes the documents of a call are. A copy the library wrote itself
// from a watched read (a streaming rewrite's copy, read back before it is
// published) holds the elements and attributes of that read and nothing
// more: its bytes need no attribute watch. Anything else is outside input.
enum class DocumentOrigin { OUTSIDE, OWN_COPY };

// The folder against which a parse resolves the references of the file at
// the path: everything before its last '/', "/" for a file of the root and
// "." for a bare name.
std::string folderOf(const std::string &i_sPath);

// The reads allowed while it lives, in this thread; scopes nest, and the
// innermost one rules. A refusal marks it and every scope around it.
class ReadScope {
public:
    // i_vFolders: the folders whose files, and those of their subfolders, the
    // parses may read. i_vDocuments: the files the call names, read as they
    // are, whatever and wherever they are (the host chose them).
    // i_eOrigin: whose bytes those documents are; the files they refer to
    // are outside input whatever it says.
    explicit ReadScope(const std::vector<std::string> &i_vFolders,
                       const std::vector<std::string> &i_vDocuments = std::vector<std::string>(),
                       DocumentOrigin i_eOrigin = DocumentOrigin::OUTSIDE);
    ~ReadScope();
    ReadScope(const ReadScope &) = delete;
    ReadScope &operator=(const ReadScope &) = delete;

    // Something was refused while it lived.
    bool refused() const { return m_bRefused; }

    // The scope in force in this thread, or null.
    static ReadScope *current();
    // True when the local path lies at or under one of the folders, read
    // from the path itself and from where its links lead.
    bool holdsPath(const std::string &i_sPath) const;
    // True when the local path names one of the documents of the call.
    bool namesDocument(const std::string &i_sPath) const;
    // True when the documents of the call are read through the attribute watch.
    bool watchesDocuments() const { return m_eOrigin == DocumentOrigin::OUTSIDE; }
    void markRefused();
    // The bytes of the external files read under it, each file counted once
    // however often it was read: the parse may grow by them as by the
    // document's own bytes.
    std::uint64_t readBytes() const { return m_iReadBytes; }
    void countRead(const platform::FileIdentity &i_identity, std::uint64_t i_iSize);
    // Bounds the expansion of the references of a parse that libxml2 or
    // libxslt started for themselves (a document of document()), for as
    // long as the scope lives.
    void boundReferences(xmlParserCtxtPtr io_pContext);

private:
    struct Folder {
        std::string sLexical;  // absolute, "." and ".." removed, links kept
        std::string sReal;     // links resolved; empty when it does not exist
    };
    std::vector<Folder> m_vFolders;
    std::vector<platform::FileIdentity> m_vDocuments;
    std::vector<platform::FileIdentity> m_vRead;
    std::uint64_t m_iReadBytes = 0;
    std::vector<std::unique_ptr<ReferenceBound>> m_vBounds;
    ReadScope *m_pOuter;
    DocumentOrigin m_eOrigin;
    bool m_bRefused = false;
};

// Traces a refusal (i_szFormat holds one "%s", for i_sSubject) and marks the
// scope in force.
void refuse(const char *i_szFormat, const std::string &i_sSubject);

// The local path of a URI that names a file ("file:" or no scheme at all);
// false for any other scheme, the network's.
bool localPathOf(const std::string &i_sUri, std::string &o_sPath);

// Makes every read of the buffer go through a MarkupScan: the bytes stop
// before an attribute beyond the limit, and the refusal is traced.
void watchAttributes(xmlParserInputBufferPtr io_pBuffer);

// Gives a parser context whose handlers are libxml2's own the library's
// entity declaration and external subset handlers (below). The entity
// loader does so for every context it reads for, libxml2's and libxslt's
// own parsers included; a context that reads from memory needs the call.
void adoptReadPolicy(xmlParserCtxtPtr io_pContext);

// The entity declaration handler of every parse the library makes: an
// internal entity whose replacement text holds an element beyond the
// attribute limit is refused, the others declared by libxml2's own handler.
void declareEntityWithinLimits(void *io_pContext, const xmlChar *i_pName, int i_iType, const xmlChar *i_pPublicId,
                               const xmlChar *i_pSystemId, xmlChar *i_pContent);

// The external subset handler of every parse the library makes: libxml2's
// own, except that a DTD the rules refuse is left out (traced) as a missing
// one is, instead of failing the parse. Entities are what a document's text
// is made of; a DTD it cannot have only leaves its declarations unknown.
void readExternalSubset(void *io_pContext, const xmlChar *i_pName, const xmlChar *i_pExternalId,
                        const xmlChar *i_pSystemId);

// A parser context that reads the bytes from memory piece by piece through
// the attribute watch (libxml2's own memory parse hands them over in one
// block, which nothing could stop). The bytes must outlive the context.
xmlParserCtxtPtr createMemoryParserContext(const char *i_pBytes, std::size_t i_iLength);

}  // namespace orvane::xml
