// CipherReference elements that point into the document itself: the only
// ones a part may have, since any other URI would have xmlsec read a file
// or fetch from the network.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <vector>

namespace orvane::xml {

// True when every CipherReference at or below i_pPart has no URI, an empty
// one (the whole document), or "#" and a name (the element of that ID);
// o_names receives the names.
bool referencesStayInDocument(xmlNodePtr i_pPart, std::vector<std::string> &o_names);

// libxml2 knows an attribute as an ID only when a DTD declares it (or for
// xml:id), while the documents that refer to "#name" mark their elements
// with an Id, ID or id attribute. While the object lives, the first such
// attribute of each name that is no ID yet is one; it is none again after,
// so that the tree the caller gets back answers XPath's id() as parsed.
class ReferencedIds {
public:
    ReferencedIds(xmlNodePtr i_pPart, const std::vector<std::string> &i_names);
    ~ReferencedIds();
    ReferencedIds(const ReferencedIds &) = delete;
    ReferencedIds &operator=(const ReferencedIds &) = delete;

    // The part has been replaced by its plaintext: the attributes inside it
    // are gone, and took their IDs with them.
    void partReplaced() { m_bPartReplaced = true; }

private:
    struct Registered {
        xmlAttrPtr attribute;
        bool insidePart;
    };
    xmlDocPtr m_pDoc;
    std::vector<Registered> m_registered;
    bool m_bPartReplaced = false;
};

}  // namespace orvane::xml
