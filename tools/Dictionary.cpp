/*
 * Loads an XLIFF file into a Dictionary, and answers two smaller questions: which languages a file
 * declares, and whether a dictionary's language suits a requested one. readDictionary parses the
 * whole tree, takes what the root says, then lets walk collect the units while handing the current
 * target language down. declaredLanguages streams through the file instead and builds no units.
 * Both accept languages named on the root or on file elements, and share addLanguage to keep the
 * list free of repeats.
 */
#include "tools/Dictionary.h"

#include "tools/FileChecks.h"
#include "tools/XmlFiles.h"

#include <libxml/xmlreader.h>

#include <algorithm>

namespace orvane::tool {
namespace {

struct ReaderFree {
    void operator()(xmlTextReader *i_pReader) const { xmlFreeTextReader(i_pReader); }
};

// Compares the local name alone, so an element matches under any prefix or namespace.
bool named(const xmlNode *i_pNode, const char *i_szName) {
    return i_pNode->type == XML_ELEMENT_NODE && xmlStrEqual(i_pNode->name, reinterpret_cast<const xmlChar *>(i_szName));
}

// An absent attribute and an empty one both give an empty string.
std::string plainAttribute(const xmlNode *i_pNode, const char *i_szName) {
    XmlString value(xmlGetNoNsProp(i_pNode, reinterpret_cast<const xmlChar *>(i_szName)));
    return value ? std::string(reinterpret_cast<const char *>(value.get())) : std::string();
}

const xmlNode *child(const xmlNode *i_pNode, const char *i_szName) {
    for (const xmlNode *c = i_pNode->children; c != nullptr; c = c->next)
        if (named(c, i_szName)) return c;
    return nullptr;
}

// Text and CDATA of the element and of its inline elements, as the lexicon
// keeps them.
void appendText(const xmlNode *i_pNode, std::string &io_text) {
    // Inline markup is dropped but its text stays in place: "a<g>b</g>c" gives "abc". Comments,
    // processing instructions and unexpanded entity references match neither branch and add
    // nothing.
    for (const xmlNode *c = i_pNode->children; c != nullptr; c = c->next) {
        if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
            if (c->content != nullptr) io_text += reinterpret_cast<const char *>(c->content);
        } else if (c->type == XML_ELEMENT_NODE) {
            appendText(c, io_text);
        }
    }
}

// The source and target of a trans-unit or of a segment.
void appendParts(const xmlNode *i_pHolder, DictionaryUnit &io_unit) {
    // Text is appended, not assigned, so a unit's segments run together in document order: "One "
    // and "two" give "One two". An empty target still sets hasTarget, and one segment with a
    // target is enough to set it for the unit.
    if (const xmlNode *source = child(i_pHolder, "source")) appendText(source, io_unit.source);
    if (const xmlNode *target = child(i_pHolder, "target")) {
        appendText(target, io_unit.target);
        io_unit.hasTarget = true;
    }
}

void addLanguage(std::vector<std::string> &io_languages, const std::string &i_language) {
    // Order of first appearance is kept. The comparison is exact, so "fr" and "FR" are two
    // entries.
    if (!i_language.empty() && std::find(io_languages.begin(), io_languages.end(), i_language) == io_languages.end())
        io_languages.push_back(i_language);
}

void walk(const xmlNode *i_pNode, const std::string &i_language, Dictionary &io_dictionary) {
    for (const xmlNode *c = i_pNode->children; c != nullptr; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        if (named(c, "file")) {
            std::string language = plainAttribute(c, "target-language");
            // A source language already found, on the root or on an earlier file, is not replaced.
            if (io_dictionary.sourceLanguage.empty())
                io_dictionary.sourceLanguage = plainAttribute(c, "source-language");
            addLanguage(io_dictionary.languages, language);
            // A file that names no target language takes the one inherited from above.
            walk(c, language.empty() ? i_language : language, io_dictionary);
        } else if (named(c, "trans-unit") || named(c, "unit")) {
            DictionaryUnit unit;
            unit.id = plainAttribute(c, "id");
            unit.language = i_language;
            if (named(c, "trans-unit")) {
                appendParts(c, unit);
            } else {
                // Only direct children of the unit are looked at, and an ignorable's text is kept
                // so that the joined text has no gaps.
                for (const xmlNode *part = c->children; part != nullptr; part = part->next)
                    if (named(part, "segment") || named(part, "ignorable")) appendParts(part, unit);
            }
            // A unit without an id is dropped; units that repeat an id are all kept, in document
            // order.
            if (!unit.id.empty()) io_dictionary.units.push_back(std::move(unit));
        } else {
            walk(c, i_language, io_dictionary);  // body, group, ...
        }
    }
}

std::string lowerCase(std::string i_text) {
    // Only ASCII letters change, whatever the locale; other bytes of a UTF-8 text pass through
    // untouched.
    for (char &c : i_text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return i_text;
}

}  // namespace

bool readDictionary(const std::string &i_path, Dictionary &o_dictionary, std::string &o_why,
                    const std::string &i_shown) {
    // The result is reset before anything can fail, so a false return leaves a dictionary with its
    // path and nothing else. o_why is empty on success and holds the reason on failure.
    o_dictionary = Dictionary();
    o_dictionary.path = i_path;
    const std::string shown = i_shown.empty() ? i_path : i_shown;
    o_why = unreadableFile(i_path);
    if (!o_why.empty()) return false;
    XmlError error;
    // Entities are not expanded, as the lexicon reads dictionaries.
    Document document = parseFile(i_path, error, XML_PARSE_NONET);
    if (!document) {
        o_why = shown + " is not well-formed XML (" + error.text() + ")";
        return false;
    }
    const xmlNode *root = xmlDocGetRootElement(document.get());
    if (root == nullptr || !named(root, "xliff")) {
        o_why = shown + " is not an XLIFF file (its root element is " +
                (root != nullptr ? qualifiedName(root) : std::string("missing")) + ", not xliff)";
        return false;
    }
    o_dictionary.version = plainAttribute(root, "version");
    // When the root lacks these two attributes both stay empty, and walk fills them in from the
    // file elements.
    o_dictionary.sourceLanguage = plainAttribute(root, "srcLang");
    std::string language = plainAttribute(root, "trgLang");
    addLanguage(o_dictionary.languages, language);
    walk(root, language, o_dictionary);
    return true;
}

std::vector<std::string> declaredLanguages(const std::string &i_path) {
    std::vector<std::string> languages;
    // The parser is kept silent here: a file that cannot be opened gives an empty list, and one
    // that breaks off midway gives the languages met so far.
    std::unique_ptr<xmlTextReader, ReaderFree> reader(
        xmlReaderForFile(i_path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!reader) return languages;
    auto attribute = [&reader](const char *name) {
        XmlString value(xmlTextReaderGetAttribute(reader.get(), reinterpret_cast<const xmlChar *>(name)));
        return value ? std::string(reinterpret_cast<const char *>(value.get())) : std::string();
    };
    // The root, then its children and grandchildren: 1.2 files sit below
    // the root, each naming its language; their units are skipped whole.
    int answer = xmlTextReaderRead(reader.get());
    // Passes over whatever precedes the root, such as comments or a document type. The root's name
    // is not checked.
    while (answer == 1 && xmlTextReaderNodeType(reader.get()) != XML_READER_TYPE_ELEMENT)
        answer = xmlTextReaderRead(reader.get());
    if (answer != 1) return languages;
    addLanguage(languages, attribute("trgLang"));
    answer = xmlTextReaderRead(reader.get());
    while (answer == 1) {
        if (xmlTextReaderNodeType(reader.get()) == XML_READER_TYPE_ELEMENT && xmlTextReaderDepth(reader.get()) == 1) {
            const xmlChar *name = xmlTextReaderConstLocalName(reader.get());
            if (xmlStrEqual(name, reinterpret_cast<const xmlChar *>("file")))
                addLanguage(languages, attribute("target-language"));
            // Next jumps over the whole subtree of this element, which is what spares reading its
            // units; Read steps node by node and would go into them.
            answer = xmlTextReaderNext(reader.get());
        } else {
            answer = xmlTextReaderRead(reader.get());
        }
    }
    return languages;
}

// The match goes one way: a dictionary for "fr-CA" serves "fr", but one for "fr" does not serve
// "fr-CA". Case is ignored.
bool servesLanguage(const std::string &i_dictionaryLanguage, const std::string &i_language) {
    const std::string dictionary = lowerCase(i_dictionaryLanguage), language = lowerCase(i_language);
    if (dictionary == language) return true;
    std::size_t cut = dictionary.find_first_of("-_");
    // The cut is at the first separator: "zh-Hant-TW" is cut at 2 and serves "zh", not "zh-Hant".
    // "-" and "_" are not interchangeable, so "fr_CA" does not serve "fr-CA".
    return cut != std::string::npos && dictionary.compare(0, cut, language) == 0 && cut == language.size();
}

}  // namespace orvane::tool
