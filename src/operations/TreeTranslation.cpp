#include "operations/TreeTranslation.h"

#include "translation/StylesheetText.h"
#include "translation/Translator.h"
#include "xml/Owners.h"
#include "xml/Text.h"

#include <cstring>
#include <string>

namespace orvane::operations {
namespace {

using xml::asTextOrEmpty;

// "xsl:" as the element's qualified name shows it: the prefix of its
// namespace, or the name itself when the prefix was never declared.
bool isXslElement(xmlNodePtr i_pElement) {
    if (i_pElement->ns != nullptr && i_pElement->ns->prefix != nullptr)
        return xmlStrEqual(i_pElement->ns->prefix, BAD_CAST "xsl");
    return std::strncmp(asTextOrEmpty(i_pElement->name), "xsl:", 4) == 0;
}

bool isInXslt(xmlNsPtr i_pNamespace) {
    return i_pNamespace != nullptr && xmlStrEqual(i_pNamespace->href, BAD_CAST kXsltNamespace);
}

// A stylesheet: its root is xsl:stylesheet or xsl:transform, or a literal
// result element that carries xsl:version.
bool isStylesheet(xmlDocPtr i_pDoc) {
    xmlNodePtr root = xmlDocGetRootElement(i_pDoc);
    if (root == nullptr) return false;
    if (isInXslt(root->ns) && isStylesheetRootName(asTextOrEmpty(root->name))) return true;
    return xmlHasNsProp(root, BAD_CAST "version", BAD_CAST kXsltNamespace) != nullptr;
}

// A text or value the manager would hand back unchanged is left as it is.
bool passesAsItIs(const Translator &i_manager, const xmlChar *i_pText) {
    const char *value = asTextOrEmpty(i_pText);
    return i_manager.passesAsItIs(value, std::strlen(value));
}

// i_bStylesheet: the element stands in a stylesheet, where an attribute of a
// literal result element is a template whose translation is written with
// its braces doubled.
bool translateElement(xmlNodePtr i_pElement, bool i_bStylesheet) {
    if (i_pElement == nullptr) return true;
    const bool bLiteralResult = i_bStylesheet && !isInXslt(i_pElement->ns);
    bool bResult = true;
    Translator &manager = Translator::getInstance();
    // Kept between calls: their capacity is reused for every string of the
    // tree instead of an allocation per attribute and text.
    static std::string s_sValue, s_sTranslation;
    if (!isXslElement(i_pElement)) {
        for (xmlAttrPtr attribute = i_pElement->properties; attribute != nullptr && bResult;
             attribute = attribute->next) {
            xmlNodePtr child = attribute->children;
            if (child != nullptr && child->next == nullptr && child->type == XML_TEXT_NODE) {
                if (passesAsItIs(manager, child->content)) continue;
                s_sValue.assign(asTextOrEmpty(child->content));
            } else {
                XmlString value(xmlNodeListGetString(i_pElement->doc, child, 1));
                s_sValue.assign(asTextOrEmpty(value.get()));
            }
            manager.translate(s_sValue, s_sTranslation);
            if (bLiteralResult && !isInXslt(attribute->ns)) doubleBraces(s_sTranslation);
            if (s_sTranslation == s_sValue) continue;
            // The attribute itself, namespace and all: a write by bare name
            // would add a second attribute beside a namespaced one.
            if (xmlSetNsProp(i_pElement, attribute->ns, attribute->name, BAD_CAST s_sTranslation.c_str()) == nullptr)
                bResult = false;
        }
    }
    xmlNodePtr first = i_pElement->children;
    if (first != nullptr && first->type == XML_TEXT_NODE && !passesAsItIs(manager, first->content)) {
        s_sValue.assign(asTextOrEmpty(first->content));
        manager.translate(s_sValue, s_sTranslation);
        // A text node's content is set as it is, never parsed as markup.
        if (s_sTranslation != s_sValue) xmlNodeSetContent(first, BAD_CAST s_sTranslation.c_str());
    }
    return bResult;
}

bool translateNodes(xmlNodePtr i_pNode, bool i_bStylesheet) {
    bool bResult = true;
    for (xmlNodePtr node = i_pNode; node != nullptr && bResult; node = node->next) {
        if (node->type == XML_ELEMENT_NODE) bResult = translateElement(node, i_bStylesheet);
        // An entity reference's children are the entity's own declaration,
        // shared by every reference: not part of this element's content.
        if (bResult && node->type != XML_ENTITY_REF_NODE) bResult = translateNodes(node->children, i_bStylesheet);
    }
    return bResult;
}

}  // namespace

bool translateDocument(xmlDocPtr i_pDoc) {
    if (i_pDoc == nullptr) return true;
    return translateNodes(xmlDocGetRootElement(i_pDoc), isStylesheet(i_pDoc));
}

}  // namespace orvane::operations
