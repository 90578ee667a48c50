#include "Xliff.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <fstream>
#include <iterator>
#include <limits>
#include <memory>

namespace lexicon {
namespace {

struct DocFree {
    void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};
struct ContextFree {
    void operator()(xmlParserCtxtPtr context) const { xmlFreeParserCtxt(context); }
};
struct CharFree {
    void operator()(xmlChar *text) const { xmlFree(text); }
};

// Whatever entity loader or DTD default the host process has set, a
// dictionary never makes the parser open another file.
xmlParserInputPtr refuseEntity(void *, const xmlChar *, const xmlChar *) { return nullptr; }

bool named(const xmlNode *node, const char *name) {
    return node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, reinterpret_cast<const xmlChar *>(name));
}

std::string attribute(const xmlNode *node, const char *name) {
    std::unique_ptr<xmlChar, CharFree> value(
        xmlGetNoNsProp(const_cast<xmlNode *>(node), reinterpret_cast<const xmlChar *>(name)));
    return value ? std::string(reinterpret_cast<const char *>(value.get())) : std::string();
}

const xmlNode *child(const xmlNode *node, const char *name) {
    for (const xmlNode *c = node->children; c != nullptr; c = c->next)
        if (named(c, name)) return c;
    return nullptr;
}

// Text and CDATA of the element and of its inline elements. Entity
// references are not expanded: a dictionary's DTD cannot blow a text up.
void appendText(const xmlNode *node, std::string &text) {
    for (const xmlNode *c = node->children; c != nullptr; c = c->next) {
        if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
            if (c->content != nullptr) text += reinterpret_cast<const char *>(c->content);
        } else if (c->type == XML_ELEMENT_NODE) {
            appendText(c, text);
        }
    }
}

// The target of a trans-unit or a segment, else its source.
void appendTranslation(const xmlNode *holder, std::string &text) {
    const xmlNode *target = child(holder, "target");
    if (target == nullptr) target = child(holder, "source");
    if (target != nullptr) appendText(target, text);
}

void walk(const xmlNode *node, const std::string &language, std::vector<XliffUnit> &units) {
    for (const xmlNode *c = node->children; c != nullptr; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        if (named(c, "file")) {
            // XLIFF 1.2 names the language per file, 2.x once on the root.
            std::string fileLanguage = attribute(c, "target-language");
            walk(c, fileLanguage.empty() ? language : fileLanguage, units);
        } else if (named(c, "trans-unit")) {
            XliffUnit unit{language, attribute(c, "id"), std::string()};
            appendTranslation(c, unit.text);
            if (!unit.id.empty()) units.push_back(std::move(unit));
        } else if (named(c, "unit")) {
            XliffUnit unit{language, attribute(c, "id"), std::string()};
            for (const xmlNode *part = c->children; part != nullptr; part = part->next)
                if (named(part, "segment") || named(part, "ignorable")) appendTranslation(part, unit.text);
            if (!unit.id.empty()) units.push_back(std::move(unit));
        } else {
            walk(c, language, units);  // body, group, ...
        }
    }
}

}  // namespace

bool readXliff(const std::string &path, std::vector<XliffUnit> &units) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return false;

    xmlInitParser();
    std::unique_ptr<xmlParserCtxt, ContextFree> context(xmlNewParserCtxt());
    if (!context || context->sax == nullptr) return false;
    context->sax->resolveEntity = refuseEntity;
    context->sax->externalSubset = nullptr;
    std::unique_ptr<xmlDoc, DocFree> doc(xmlCtxtReadMemory(context.get(), bytes.data(), static_cast<int>(bytes.size()),
                                                           path.c_str(), nullptr,
                                                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc) return false;
    const xmlNode *root = xmlDocGetRootElement(doc.get());
    if (root == nullptr || !named(root, "xliff")) return false;
    walk(root, attribute(root, "trgLang"), units);
    return true;
}

}  // namespace lexicon
