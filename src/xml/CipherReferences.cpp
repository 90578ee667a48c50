#include "xml/CipherReferences.h"

#include "xml/Owners.h"
#include "xml/TreeWalk.h"

#include <libxml/valid.h>
#include <xmlsec/strings.h>
#include <xmlsec/xmltree.h>

#include <algorithm>

namespace orvane::xml {
namespace {

bool isCipherReference(xmlNodePtr i_pNode) {
    return i_pNode->type == XML_ELEMENT_NODE && xmlSecCheckNodeName(i_pNode, xmlSecNodeCipherReference, xmlSecEncNs);
}

// "" and no URI name the whole document; "#" and a name its element. A
// name must be an XML name without a colon: xmlsec puts it between quotes
// into an XPointer expression, which anything else could reshape.
bool staysInDocument(const xmlChar *i_pUri, std::vector<std::string> &io_names) {
    if (i_pUri == nullptr || i_pUri[0] == '\0') return true;
    if (i_pUri[0] != '#' || xmlValidateNCName(i_pUri + 1, 0) != 0) return false;
    io_names.emplace_back(reinterpret_cast<const char *>(i_pUri + 1));
    return true;
}

bool isIdAttribute(xmlAttrPtr i_pAttribute) {
    return i_pAttribute->ns == nullptr &&
           (xmlStrEqual(i_pAttribute->name, BAD_CAST "Id") || xmlStrEqual(i_pAttribute->name, BAD_CAST "ID") ||
            xmlStrEqual(i_pAttribute->name, BAD_CAST "id"));
}

bool isInside(xmlNodePtr i_pNode, xmlNodePtr i_pTop) {
    for (xmlNodePtr node = i_pNode; node != nullptr; node = node->parent)
        if (node == i_pTop) return true;
    return false;
}

}  // namespace

bool referencesStayInDocument(xmlNodePtr i_pPart, std::vector<std::string> &o_names) {
    o_names.clear();
    for (xmlNodePtr node = i_pPart; node != nullptr; node = nextWithin(node, i_pPart)) {
        if (!isCipherReference(node)) continue;
        XmlString uri(xmlGetNoNsProp(node, xmlSecAttrURI));
        if (!staysInDocument(uri.get(), o_names)) return false;
    }
    return true;
}

ReferencedIds::ReferencedIds(xmlNodePtr i_pPart, const std::vector<std::string> &i_names) : m_pDoc(i_pPart->doc) {
    std::vector<std::string> missing;
    for (const std::string &name : i_names)
        if (xmlGetID(m_pDoc, BAD_CAST name.c_str()) == nullptr &&
            std::find(missing.begin(), missing.end(), name) == missing.end())
            missing.push_back(name);
    xmlNodePtr root = xmlDocGetRootElement(m_pDoc);
    for (xmlNodePtr node = root; node != nullptr && !missing.empty(); node = nextWithin(node, root)) {
        if (node->type != XML_ELEMENT_NODE) continue;
        for (xmlAttrPtr attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
            if (!isIdAttribute(attribute) || attribute->atype == XML_ATTRIBUTE_ID) continue;
            XmlString value(xmlNodeListGetString(m_pDoc, attribute->children, 1));
            if (value == nullptr) continue;
            auto name = std::find(missing.begin(), missing.end(), reinterpret_cast<const char *>(value.get()));
            if (name == missing.end() || xmlAddID(nullptr, m_pDoc, value.get(), attribute) == nullptr) continue;
            m_registered.push_back({attribute, isInside(node, i_pPart)});
            missing.erase(name);
        }
    }
}

ReferencedIds::~ReferencedIds() {
    for (const Registered &registered : m_registered)
        if (!(m_bPartReplaced && registered.insidePart)) xmlRemoveID(m_pDoc, registered.attribute);
}

}  // namespace orvane::xml
