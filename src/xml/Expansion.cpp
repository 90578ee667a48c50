#include "xml/Expansion.h"

#include "frame/Trace.h"
#include "xml/ReadPolicy.h"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parserInternals.h>

#include <cstring>
#include <unordered_map>

namespace orvane::xml {
namespace {

// Lengths saturate at the bound: past it, the exact sum no longer matters.
class ExpandedLength {
public:
    ExpandedLength(xmlDocPtr i_pDoc, std::uint64_t i_iBound) : m_pDoc(i_pDoc), m_iBound(i_iBound) {}

    // The bytes of the node list from i_pFirst on, and of everything below it.
    std::uint64_t ofList(xmlNodePtr i_pFirst, int i_iDepth) {
        std::uint64_t total = 0;
        for (xmlNodePtr node = i_pFirst; node != nullptr && total <= m_iBound; node = node->next)
            total = add(total, ofNode(node, i_iDepth));
        return total;
    }

private:
    std::uint64_t add(std::uint64_t i_iA, std::uint64_t i_iB) const {
        return i_iA + i_iB > m_iBound ? m_iBound + 1 : i_iA + i_iB;
    }

    std::uint64_t ofNode(xmlNodePtr i_pNode, int i_iDepth) {
        switch (i_pNode->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
            return i_pNode->content != nullptr ? std::strlen(reinterpret_cast<const char *>(i_pNode->content)) : 0;
        case XML_ENTITY_REF_NODE:
            return ofEntity(xmlGetDocEntity(m_pDoc, i_pNode->name), i_iDepth);
        case XML_ELEMENT_NODE: {
            std::uint64_t total = ofList(i_pNode->children, i_iDepth);
            for (xmlAttrPtr attribute = i_pNode->properties; attribute != nullptr && total <= m_iBound;
                 attribute = attribute->next)
                total = add(total, ofList(attribute->children, i_iDepth));
            return total;
        }
        default:
            return 0;
        }
    }

    // The expansion of one entity, as XPath reads it: its parsed content.
    std::uint64_t ofEntity(xmlEntityPtr i_pEntity, int i_iDepth) {
        if (i_pEntity == nullptr) return 0;
        auto known = m_mEntities.find(i_pEntity);
        if (known != m_mEntities.end()) return known->second;
        // libxml2 refuses entity loops and deep nesting while it parses;
        // the depth only guards this walk against a tree made otherwise.
        if (i_iDepth > kMaxDepth) return m_iBound + 1;
        std::uint64_t length = 0;
        if (i_pEntity->children != nullptr) length = ofList(i_pEntity->children, i_iDepth + 1);
        else if (i_pEntity->content != nullptr)
            length = std::strlen(reinterpret_cast<const char *>(i_pEntity->content));
        m_mEntities.emplace(i_pEntity, length);
        return length;
    }

    static constexpr int kMaxDepth = 1024;
    xmlDocPtr m_pDoc;
    std::uint64_t m_iBound;
    std::unordered_map<xmlEntityPtr, std::uint64_t> m_mEntities;
};

}  // namespace

bool isTreeWithinExpansionBound(xmlDocPtr i_pDoc, std::uint64_t i_iDocumentBytes) {
    if (i_pDoc == nullptr) return true;
    // Without a declared entity nothing expands: the texts are the document's own.
    const bool bEntities = (i_pDoc->intSubset != nullptr && i_pDoc->intSubset->entities != nullptr) ||
                           (i_pDoc->extSubset != nullptr && i_pDoc->extSubset->entities != nullptr);
    if (!bEntities) return true;
    const std::uint64_t bound = kExpansionMargin + kExpansionFactor * i_iDocumentBytes;
    ExpandedLength length(i_pDoc, bound);
    return length.ofList(i_pDoc->children, 0) <= bound;
}

ReferenceBound::ReferenceBound(xmlParserCtxtPtr io_pContext) : m_pDocument(io_pContext) {
    if (io_pContext == nullptr || io_pContext->sax == nullptr) return;
    io_pContext->_private = this;
    io_pContext->sax->getEntity = getEntity;
}

xmlEntityPtr ReferenceBound::getEntity(void *io_pContext, const xmlChar *i_pName) {
    auto *context = static_cast<xmlParserCtxtPtr>(io_pContext);
    xmlEntityPtr entity = xmlSAX2GetEntity(io_pContext, i_pName);
    // Inside the DTD a reference is a declaration's, not the content's; a
    // parse that keeps its references expands none of them.
    if (entity == nullptr || context == nullptr || context->_private == nullptr || context->inSubset != 0 ||
        context->replaceEntities == 0)
        return entity;
    auto *bound = static_cast<ReferenceBound *>(context->_private);
    return bound->deliver(context, entity) ? entity : nullptr;
}

bool ReferenceBound::deliver(xmlParserCtxtPtr io_pContext, xmlEntityPtr i_pEntity) {
    if (i_pEntity->etype != XML_INTERNAL_GENERAL_ENTITY && i_pEntity->etype != XML_EXTERNAL_GENERAL_PARSED_ENTITY)
        return true;
    std::uint64_t read = 0;
    if (const ReadScope *scope = ReadScope::current()) read = scope->readBytes();
    if (m_pDocument->input != nullptr)
        read += static_cast<std::uint64_t>(m_pDocument->input->consumed) +
                static_cast<std::uint64_t>(m_pDocument->input->cur - m_pDocument->input->base);
    const std::uint64_t bound = kExpansionMargin + kExpansionFactor * read;
    // Its first reference parses it (and counts the references inside it);
    // every later one copies what that parse made.
    std::uint64_t length = 0;
    auto known = m_mLengths.find(i_pEntity);
    if (known != m_mLengths.end()) {
        length = known->second;
    } else if (i_pEntity->children != nullptr) {
        ExpandedLength measure(m_pDocument->myDoc, bound);
        length = measure.ofList(i_pEntity->children, 0);
        m_mLengths.emplace(i_pEntity, length);
    }
    m_iDelivered += length;
    if (m_iDelivered <= bound) return true;
    trace("parse error: entity expansion beyond the document's size, parse stopped");
    // A document that libxslt reads for a stylesheet would only come out
    // empty: the call that made the parse fails with it.
    if (ReadScope *scope = ReadScope::current()) scope->markRefused();
    for (xmlParserCtxtPtr context : {io_pContext, m_pDocument}) {
        xmlStopParser(context);
        context->wellFormed = 0;
    }
    return false;
}

}  // namespace orvane::xml
