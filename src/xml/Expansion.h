// How far the texts of a document may grow through its entity references:
// one rule for the streaming rewrites, which count what the parser hands
// over as they go, and for the reads of the held XPath file, whose tree
// keeps its references and expands them at every read.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdint>
#include <unordered_map>

namespace orvane::xml {

// A fixed margin, then ten times the bytes of the document.
constexpr std::uint64_t kExpansionMargin = 16u << 20;
constexpr std::uint64_t kExpansionFactor = 10;

inline bool isWithinExpansionBound(std::uint64_t i_iExpanded, std::uint64_t i_iDocumentBytes) {
    return i_iExpanded <= kExpansionMargin + kExpansionFactor * i_iDocumentBytes;
}

// Whether the texts of the tree (text and CDATA, attribute values), with
// every entity reference expanded, stay within the bound for a document of
// i_iDocumentBytes. Each entity is measured once, so that the answer comes
// in the time of one walk of the tree, whatever the references add up to.
bool isTreeWithinExpansionBound(xmlDocPtr i_pDoc, std::uint64_t i_iDocumentBytes);

// The references of a tree parse that substitutes them, counted as the
// streaming rewrites count what they hand over: the bytes of each
// reference's expansion against what was read (the document so far, and the
// external files of the read scope in force). libxml2 checks the size of
// each entity, not their sum: a small entity of entities referenced many
// times passes its checks and builds a text of hundreds of megabytes, one
// copy at a time. Past the bound the parse is stopped and fails.
class ReferenceBound {
public:
    // Takes the context's entity look-up and its _private (which libxml2
    // hands on to the contexts of entity content) for the parse.
    explicit ReferenceBound(xmlParserCtxtPtr io_pContext);
    ReferenceBound(const ReferenceBound &) = delete;
    ReferenceBound &operator=(const ReferenceBound &) = delete;

private:
    static xmlEntityPtr getEntity(void *io_pContext, const xmlChar *i_pName);
    bool deliver(xmlParserCtxtPtr io_pContext, xmlEntityPtr i_pEntity);

    xmlParserCtxtPtr m_pDocument;
    std::uint64_t m_iDelivered = 0;
    std::unordered_map<xmlEntityPtr, std::uint64_t> m_mLengths;  // entities whose content is parsed
};

}  // namespace orvane::xml
