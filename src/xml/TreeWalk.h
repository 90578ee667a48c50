// A walk through a tree in document order without recursion: a plaintext
// put back into the tree may nest deeper than a stack would like.
#pragma once

#include <libxml/tree.h>

namespace orvane::xml {

// The node after i_pNode in document order once its subtree is left behind,
// or null at the end of the document.
inline xmlNodePtr nextAfterSubtree(xmlNodePtr i_pNode) {
    for (xmlNodePtr node = i_pNode; node != nullptr; node = node->parent) {
        if (node->next != nullptr) return node->next;
        if (node->parent == nullptr || node->parent->type == XML_DOCUMENT_NODE) return nullptr;
    }
    return nullptr;
}

// The node after i_pNode in document order, through the children of
// elements only (with entity substitution on, nothing else of the tree
// holds elements), and null once the walk would leave i_pTop's subtree.
inline xmlNodePtr nextWithin(xmlNodePtr i_pNode, xmlNodePtr i_pTop) {
    if (i_pNode->type == XML_ELEMENT_NODE && i_pNode->children != nullptr) return i_pNode->children;
    for (xmlNodePtr node = i_pNode; node != nullptr && node != i_pTop; node = node->parent) {
        if (node->next != nullptr) return node->next;
        if (node->parent == nullptr || node->parent->type == XML_DOCUMENT_NODE) return nullptr;
    }
    return nullptr;
}

}  // namespace orvane::xml
