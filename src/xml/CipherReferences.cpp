#include "xml/CipherReferences.h"

#include "xml/Owners.h"
#include "xml/TreeWalk.h"

#include <libxml/valid.h>
#include <xmlsec/base64.h>
#include <xmlsec/strings.h>
#include <xmlsec/transforms.h>
#include <xmlsec/xmltree.h>

#include <memory>
#include <vector>

namespace orvane::xml {
namespace {

struct TransformContextDestroy {
    void operator()(xmlSecTransformCtxPtr i_pContext) const { xmlSecTransformCtxDestroy(i_pContext); }
};
using TransformContext = std::unique_ptr<xmlSecTransformCtx, TransformContextDestroy>;

// "" and no URI name the whole document; "#" and a name its element. A
// name must be an XML name without a colon: xmlsec puts it between quotes
// into an XPointer expression, which anything else could reshape.
bool staysInDocument(const xmlChar *i_pUri) {
    return i_pUri == nullptr || i_pUri[0] == '\0' || (i_pUri[0] == '#' && xmlValidateNCName(i_pUri + 1, 0) == 0);
}

bool isTransform(xmlNodePtr i_pNode, xmlSecTransformId i_id) {
    if (!xmlSecCheckNodeName(i_pNode, xmlSecNodeTransform, xmlSecDSigNs)) return false;
    XmlString algorithm(xmlGetNoNsProp(i_pNode, xmlSecAttrAlgorithm));
    return algorithm != nullptr && xmlStrEqual(algorithm.get(), i_id->href);
}

// The transforms of a reference: its XPath filters, and whether a base64
// decoding ends them. False for anything else: another child, another
// transform, a filter after the decoding.
bool readTransforms(xmlNodePtr i_pReference, std::vector<xmlNodePtr> &o_filters, bool &o_bBase64) {
    o_filters.clear();
    o_bBase64 = false;
    xmlNodePtr transforms = xmlSecGetNextElementNode(i_pReference->children);
    if (transforms == nullptr) return true;
    if (!xmlSecCheckNodeName(transforms, xmlSecNodeTransforms, xmlSecEncNs) ||
        xmlSecGetNextElementNode(transforms->next) != nullptr)
        return false;
    for (xmlNodePtr node = xmlSecGetNextElementNode(transforms->children); node != nullptr;
         node = xmlSecGetNextElementNode(node->next)) {
        if (!o_bBase64 && isTransform(node, xmlSecTransformXPathId)) o_filters.push_back(node);
        else if (!o_bBase64 && isTransform(node, xmlSecTransformBase64Id)) o_bBase64 = true;
        else return false;
    }
    return true;
}

bool isIdAttribute(xmlAttrPtr i_pAttribute) {
    return i_pAttribute->ns == nullptr &&
           (xmlStrEqual(i_pAttribute->name, BAD_CAST "Id") || xmlStrEqual(i_pAttribute->name, BAD_CAST "ID") ||
            xmlStrEqual(i_pAttribute->name, BAD_CAST "id"));
}

// libxml2 knows an attribute as an ID only when a DTD declares it (or for
// xml:id), while the documents that refer to "#name" mark their elements
// with an Id, ID or id attribute. While the object lives, the first such
// attribute of the name is an ID when none is; it is none again after, so
// that the tree answers XPath's id() as parsed.
class ReferencedId {
public:
    ReferencedId(xmlDocPtr i_pDoc, const xmlChar *i_pName) : m_pDoc(i_pDoc) {
        if (xmlGetID(m_pDoc, i_pName) != nullptr) return;
        xmlNodePtr root = xmlDocGetRootElement(m_pDoc);
        for (xmlNodePtr node = root; node != nullptr && m_pAttribute == nullptr; node = nextWithin(node, root)) {
            if (node->type != XML_ELEMENT_NODE) continue;
            for (xmlAttrPtr attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
                if (!isIdAttribute(attribute) || attribute->atype == XML_ATTRIBUTE_ID) continue;
                XmlString value(xmlNodeListGetString(m_pDoc, attribute->children, 1));
                if (value == nullptr || !xmlStrEqual(value.get(), i_pName)) continue;
                if (xmlAddID(nullptr, m_pDoc, value.get(), attribute) != nullptr) m_pAttribute = attribute;
                break;
            }
        }
    }
    ~ReferencedId() {
        if (m_pAttribute != nullptr) xmlRemoveID(m_pDoc, m_pAttribute);
    }
    ReferencedId(const ReferencedId &) = delete;
    ReferencedId &operator=(const ReferencedId &) = delete;

private:
    xmlDocPtr m_pDoc;
    xmlAttrPtr m_pAttribute = nullptr;
};

}  // namespace

bool isReadableReference(xmlNodePtr i_pReference) {
    XmlString uri(xmlGetNoNsProp(i_pReference, xmlSecAttrURI));
    std::vector<xmlNodePtr> filters;
    bool base64 = false;
    return staysInDocument(uri.get()) && readTransforms(i_pReference, filters, base64);
}

bool readCipherReference(xmlNodePtr i_pReference, std::string &o_cipherValue) {
    o_cipherValue.clear();
    XmlString uri(xmlGetNoNsProp(i_pReference, xmlSecAttrURI));
    std::vector<xmlNodePtr> filters;
    bool base64 = false;
    if (!staysInDocument(uri.get()) || !readTransforms(i_pReference, filters, base64)) return false;
    std::unique_ptr<ReferencedId> id;
    if (uri != nullptr && uri.get()[0] == '#') id = std::make_unique<ReferencedId>(i_pReference->doc, uri.get() + 1);

    TransformContext context(xmlSecTransformCtxCreate());
    if (context == nullptr) return false;
    context->enabledUris = xmlSecTransformUriTypeEmpty | xmlSecTransformUriTypeSameDocument;
    if (xmlSecPtrListAdd(&context->enabledTransforms,
                         const_cast<void *>(static_cast<const void *>(xmlSecTransformXPathId))) < 0 ||
        xmlSecTransformCtxSetUri(context.get(), uri.get(), i_pReference) < 0)
        return false;
    for (xmlNodePtr filter : filters)
        if (xmlSecTransformCtxNodeRead(context.get(), filter, xmlSecTransformUsageDSigTransform) == nullptr)
            return false;
    if (xmlSecTransformCtxExecute(context.get(), i_pReference->doc) < 0 || context->result == nullptr) return false;

    const xmlSecByte *bytes = xmlSecBufferGetData(context->result);
    const xmlSecSize size = xmlSecBufferGetSize(context->result);
    if (base64) {
        if (bytes != nullptr) o_cipherValue.assign(reinterpret_cast<const char *>(bytes), size);
        return true;
    }
    XmlString encoded(xmlSecBase64Encode(bytes, size, 0));
    if (encoded == nullptr) return false;
    o_cipherValue = reinterpret_cast<const char *>(encoded.get());
    return true;
}

CipherValueInstead::CipherValueInstead(xmlNodePtr i_pReference, const std::string &i_cipherValue)
    : m_pReference(i_pReference) {
    xmlNodePtr value = xmlNewDocNode(i_pReference->doc, i_pReference->ns, xmlSecNodeCipherValue, nullptr);
    xmlNodePtr text = value != nullptr ? xmlNewDocTextLen(i_pReference->doc, BAD_CAST i_cipherValue.data(),
                                                          static_cast<int>(i_cipherValue.size()))
                                       : nullptr;
    if (text == nullptr || xmlAddChild(value, text) == nullptr) {
        xmlFreeNode(text);
        xmlFreeNode(value);
        return;
    }
    xmlReplaceNode(i_pReference, value);
    m_pValue = value;
}

CipherValueInstead::~CipherValueInstead() {
    if (m_pValue == nullptr) {
        // Never placed, the reference is where it was; or gone with its part.
        if (m_pReference->parent == nullptr) xmlFreeNode(m_pReference);
        return;
    }
    xmlReplaceNode(m_pValue, m_pReference);
    xmlFreeNode(m_pValue);
}

}  // namespace orvane::xml
