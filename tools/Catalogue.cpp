/*
 * Builds the list of usable .xsl templates in a folder and picks the one that fits a format, a
 * type and a version, all taken from XML_InfosGenerales headers. The constructor only lists and
 * sorts the files; readNext parses them one at a time when a lookup gets that far, and records in
 * leftOut why a template cannot be used. A template is first read by a streaming pass, and by a
 * full tree with XPath when that pass gives up, so both ways must give the same values. Data files
 * have their own, shorter pass that stops as soon as the type and version are known. The last
 * functions put the state of the catalogue into words for failure messages.
 */
#include "tools/Catalogue.h"

#include "tools/XmlFiles.h"

#include <libxml/parserInternals.h>
#include <libxml/xpathInternals.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fnmatch.h>

namespace orvane::tool {
namespace {

// The catalogue has twenty slots.
constexpr std::size_t kSlots = 20;

// The four characters are the white space of XML. A text of nothing else gives an empty string,
// which also keeps the npos of the first search out of substr.
std::string trimmed(const std::string &i_text) {
    std::size_t start = i_text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return std::string();
    return i_text.substr(start, i_text.find_last_not_of(" \t\r\n") - start + 1);
}

// A number as an int, truncated toward zero; false for NaN.
bool integerOf(double i_number, int &o_value) {
    if (std::isnan(i_number)) return false;
    // Converting a double outside the range of int is undefined in C++, so large values are
    // clamped before the cast: 1e12 gives 2147483647, while 3.9 gives 3 and -3.9 gives -3. The
    // lowest int is written as a subtraction because 2147483648 does not fit an int literal.
    o_value = i_number >= 2147483647.0    ? 2147483647
              : i_number <= -2147483648.0 ? -2147483647 - 1
                                          : static_cast<int>(i_number);
    return true;
}

// number(...) of an expression, false for NaN, truncated toward zero.
bool numberOf(xmlXPathContext *io_pContext, const char *i_szExpression, int &o_value) {
    XPathObject result(xmlXPathEvalExpression(reinterpret_cast<const xmlChar *>(i_szExpression), io_pContext));
    return result && integerOf(xmlXPathCastToNumber(result.get()), o_value);
}

// For a set of nodes XPath takes the string of the first in document order, and an empty set gives
// an empty string. A missing value and a blank one therefore look the same to the caller.
std::string stringOf(xmlXPathContext *io_pContext, const char *i_szExpression) {
    XPathObject result(xmlXPathEvalExpression(reinterpret_cast<const xmlChar *>(i_szExpression), io_pContext));
    if (!result) return std::string();
    XmlString text(xmlXPathCastToString(result.get()));
    return trimmed(reinterpret_cast<const char *>(text.get()));
}

// The header's values and why a template is left out, from what was read.
void judgeEntry(TemplateEntry &io_entry, bool i_bHasFormat, bool i_bHasType) {
    if (!i_bHasFormat) io_entry.leftOut = "its XML_InfosGenerales header has no numeric formatSortie";
    else if (!i_bHasType) io_entry.leftOut = "its XML_InfosGenerales header has no numeric typeFichier";
    else if (io_entry.type == 0) io_entry.leftOut = "its typeFichier is 0";
}

// The reads of a template's whole tree, which also give libxml2's first
// error when it does not parse.
void readEntryTree(TemplateEntry &io_entry) {
    XmlError error;
    Document document = parseFile(io_entry.path, error);
    if (!document) {
        io_entry.leftOut = "not well-formed XML (" + error.text() + ")";
        return;
    }
    XPathContext context(xmlXPathNewContext(document.get()));
    if (!context) {
        io_entry.leftOut = "out of memory";
        return;
    }
    // The expressions below need a prefix of their own. It is bound to the namespace, so a
    // template that uses another prefix for XSLT is matched just as well.
    xmlXPathRegisterNs(context.get(), reinterpret_cast<const xmlChar *>("xsl"),
                       reinterpret_cast<const xmlChar *>("http://www.w3.org/1999/XSL/Transform"));
    // text() selects single text nodes, so the version is its first piece of text, while number()
    // below takes all the text inside the element. With a comment in the middle, 1<!-- -->2 is
    // read as 1 for a version and as 12 for a format. The streaming pass has to keep this
    // difference.
    io_entry.version = stringOf(context.get(), "//XML_InfosGenerales/version/text()");
    io_entry.method = stringOf(context.get(), "/xsl:stylesheet/xsl:output/@method");
    const bool hasFormat = numberOf(context.get(), "number(//XML_InfosGenerales/formatSortie)", io_entry.format);
    judgeEntry(io_entry, hasFormat,
               hasFormat && numberOf(context.get(), "number(//XML_InfosGenerales/typeFichier)", io_entry.type));
}

// The same reads in one streaming pass, without a tree: what a template's
// open elements are for them.
enum class TemplateElement : unsigned char { OTHER, STYLESHEET, OUTPUT, INFOS, VERSION, FORMAT, TYPE };

// The string value (all the text below it) of the first element of a kind.
struct ElementText {
    // Stays true after the element has closed, so later elements of the same kind are ignored, as
    // number() ignores all but the first node.
    bool seen = false;
    bool open = false;
    // How many elements were open around this one; onTemplateEnd compares it to recognise the
    // matching end tag among those of nested elements.
    std::size_t depth = 0;
    std::string text;
};

// What the streaming callbacks share during one pass. The stack in open holds the kind of each
// element not yet closed, so its top is the parent of whatever comes next.
struct TemplateScan {
    std::vector<TemplateElement> open;
    bool declined = false;
    // Set by the first text found in a version element, not by the element itself: an empty
    // version is passed over and a later one can still supply the text.
    bool versionFound = false;
    bool methodFound = false;
    std::string version, method;
    // The text node being read: whether one is, of which kind (CDATA or
    // not), and whether it is the version's.
    bool inText = false;
    bool textIsCData = false;
    bool textIsVersion = false;
    ElementText format, type;
};

// libxml2 hands these callbacks its parser context, and the scan is reached through that context's
// _private pointer, which must be set before parsing starts.
TemplateScan &templateScanOf(void *i_pContext) {
    return *static_cast<TemplateScan *>(static_cast<xmlParserCtxt *>(i_pContext)->_private);
}

// An unprefixed name in XPath matches only elements in no namespace. An undeclared prefix leaves
// the URI null, so the prefix has to be tested as well.
bool namedInNoNamespace(const xmlChar *i_pLocal, const xmlChar *i_pPrefix, const xmlChar *i_pUri,
                        const char *i_szName) {
    return i_pPrefix == nullptr && i_pUri == nullptr &&
           std::strcmp(reinterpret_cast<const char *>(i_pLocal), i_szName) == 0;
}

bool namedInXslt(const xmlChar *i_pLocal, const xmlChar *i_pUri, const char *i_szName) {
    return i_pUri != nullptr &&
           xmlStrEqual(i_pUri, reinterpret_cast<const xmlChar *>("http://www.w3.org/1999/XSL/Transform")) &&
           std::strcmp(reinterpret_cast<const char *>(i_pLocal), i_szName) == 0;
}

// Any node but text ends the text node being read.
void endText(TemplateScan &io_scan) { io_scan.inText = false; }

// Repeats by hand the choices the XPath expressions of readEntryTree make. A header counts at any
// depth, its three values only as its direct children, the stylesheet only as the root element and
// the output only directly below it.
void onTemplateStart(void *i_pContext, const xmlChar *i_pLocal, const xmlChar *i_pPrefix, const xmlChar *i_pUri, int,
                     const xmlChar **, int i_iAttributes, int, const xmlChar **i_ppAttributes) {
    TemplateScan &scan = templateScanOf(i_pContext);
    endText(scan);
    const TemplateElement parent = scan.open.empty() ? TemplateElement::OTHER : scan.open.back();
    TemplateElement kind = TemplateElement::OTHER;
    if (namedInNoNamespace(i_pLocal, i_pPrefix, i_pUri, "XML_InfosGenerales")) kind = TemplateElement::INFOS;
    else if (parent == TemplateElement::INFOS && namedInNoNamespace(i_pLocal, i_pPrefix, i_pUri, "version"))
        kind = TemplateElement::VERSION;
    else if (parent == TemplateElement::INFOS && namedInNoNamespace(i_pLocal, i_pPrefix, i_pUri, "formatSortie"))
        kind = TemplateElement::FORMAT;
    else if (parent == TemplateElement::INFOS && namedInNoNamespace(i_pLocal, i_pPrefix, i_pUri, "typeFichier"))
        kind = TemplateElement::TYPE;
    else if (scan.open.empty() && namedInXslt(i_pLocal, i_pUri, "stylesheet")) kind = TemplateElement::STYLESHEET;
    else if (parent == TemplateElement::STYLESHEET && scan.open.size() == 1 && namedInXslt(i_pLocal, i_pUri, "output"))
        kind = TemplateElement::OUTPUT;
    // An output element without a method attribute does not set methodFound, so the search goes on
    // to the next one, as the path ending in @method does.
    if (kind == TemplateElement::OUTPUT && !scan.methodFound) {
        for (int i = 0; i < i_iAttributes; ++i) {
            const xmlChar **attribute = i_ppAttributes + 5 * i;  // local name, prefix, URI, value, end of value
            if (!namedInNoNamespace(attribute[0], attribute[1], attribute[2], "method")) continue;
            scan.methodFound = true;
            // libxml2 gives the value as a start and an end pointer into its buffer, with no
            // terminator at the end, so the length has to come from their difference.
            scan.method.assign(reinterpret_cast<const char *>(attribute[3]),
                               static_cast<std::size_t>(attribute[4] - attribute[3]));
        }
    }
    for (auto *text : {&scan.format, &scan.type}) {
        if (text->seen || kind != (text == &scan.format ? TemplateElement::FORMAT : TemplateElement::TYPE)) continue;
        text->seen = text->open = true;
        // Taken before the element itself is pushed: with two elements open around it,
        // formatSortie gets depth 2.
        text->depth = scan.open.size();
    }
    scan.open.push_back(kind);
}

void onTemplateEnd(void *i_pContext, const xmlChar *, const xmlChar *, const xmlChar *) {
    TemplateScan &scan = templateScanOf(i_pContext);
    endText(scan);
    // Popping first makes the stack as deep as it was when the closing element began, the number
    // kept in depth. A child of a formatSortie at depth 2 leaves 3 elements open at its end and so
    // does not close it.
    if (!scan.open.empty()) scan.open.pop_back();
    for (ElementText *text : {&scan.format, &scan.type})
        if (text->open && text->depth == scan.open.size()) text->open = false;
}

void onTemplateContent(void *i_pContext, const xmlChar *i_pBytes, int i_iLength, bool i_bCData) {
    TemplateScan &scan = templateScanOf(i_pContext);
    const char *bytes = reinterpret_cast<const char *>(i_pBytes);
    const std::size_t length = static_cast<std::size_t>(i_iLength);
    // Everything below the element is added, nested elements and CDATA included, because the
    // number is taken from the element's full string value.
    for (ElementText *text : {&scan.format, &scan.type})
        if (text->open) text->text.append(bytes, length);
    // Text after CDATA, or CDATA after text, is a node of its own.
    if (scan.inText && scan.textIsCData != i_bCData) endText(scan);
    // libxml2 may deliver one text node in several calls. Only the first call decides whether the
    // node is the version's; the later ones find inText set and simply add to it.
    if (!scan.inText) {
        scan.inText = true;
        scan.textIsCData = i_bCData;
        // The top of the stack must be the version element itself: text inside a child of it is
        // not one of its own text nodes.
        scan.textIsVersion = !scan.versionFound && !scan.open.empty() && scan.open.back() == TemplateElement::VERSION;
        if (scan.textIsVersion) scan.versionFound = true;
    }
    if (scan.textIsVersion) scan.version.append(bytes, length);
}

void onTemplateText(void *i_pContext, const xmlChar *i_pBytes, int i_iLength) {
    onTemplateContent(i_pContext, i_pBytes, i_iLength, false);
}
void onTemplateCData(void *i_pContext, const xmlChar *i_pBytes, int i_iLength) {
    onTemplateContent(i_pContext, i_pBytes, i_iLength, true);
}
void onTemplateComment(void *i_pContext, const xmlChar *) { endText(templateScanOf(i_pContext)); }
void onTemplatePI(void *i_pContext, const xmlChar *, const xmlChar *) { endText(templateScanOf(i_pContext)); }
// A document type may define entities and defaults that shape the tree:
// the tree answers for such a template.
void onTemplateSubset(void *i_pContext, const xmlChar *, const xmlChar *, const xmlChar *) {
    // The flag tells scanEntry that the pass was given up on purpose; it is tested in addition to
    // what streamDocument returns.
    templateScanOf(i_pContext).declined = true;
    xmlStopParser(static_cast<xmlParserCtxt *>(i_pContext));
}

// True when the streaming pass settled the entry; false for a template it
// leaves to the tree: one that does not parse (whose error the tree's parse
// gives), has a parser message of error level, or has a document type.
bool scanEntry(TemplateEntry &io_entry) {
    TemplateScan scan;
    xmlSAXHandler handler;
    // Events without a callback stay null, and libxml2 passes over them.
    std::memset(&handler, 0, sizeof handler);
    handler.startElementNs = onTemplateStart;
    handler.endElementNs = onTemplateEnd;
    handler.characters = onTemplateText;
    // The same callback for both, as a tree's parse has: libxml2 then never
    // tells white space apart.
    handler.ignorableWhitespace = onTemplateText;
    handler.cdataBlock = onTemplateCData;
    handler.comment = onTemplateComment;
    handler.processingInstruction = onTemplatePI;
    handler.internalSubset = onTemplateSubset;
    handler.externalSubset = onTemplateSubset;
    XmlError error;
    // Leaves before anything is written to the entry, so readEntryTree starts from one that is
    // untouched.
    if (!streamDocument(io_entry.path, nullptr, handler, &scan, error) || scan.declined) return false;
    io_entry.version = trimmed(scan.version);
    io_entry.method = trimmed(scan.method);
    // An element that never appeared counts as no number, like the NaN of an empty node set. The
    // conversion is libxml2's own, so the text is judged by the rules of XPath's number().
    auto number = [](const ElementText &i_text, int &o_value) {
        return i_text.seen &&
               integerOf(xmlXPathCastStringToNumber(reinterpret_cast<const xmlChar *>(i_text.text.c_str())), o_value);
    };
    const bool hasFormat = number(scan.format, io_entry.format);
    judgeEntry(io_entry, hasFormat, hasFormat && number(scan.type, io_entry.type));
    return true;
}

// The streaming pass saves building a tree for the templates it can settle; the others are parsed
// a second time, from the start.
void readEntry(TemplateEntry &io_entry) {
    if (!scanEntry(io_entry)) readEntryTree(io_entry);
}

// What the streaming pass over a data file keeps.
struct HeaderState {
    SourceHeader header;
    // Grows and shrinks with the open elements, so its last value tells whether the parent of a
    // new element is a header.
    std::vector<bool> inHeader;  // per open element: is it an XML_InfosGenerales
    int typeDepth = 0;           // depth of the typeFichier being read, 0 when none
    std::string typeText;
    bool readingVersion = false;  // the first text of the version element
    bool typeDone = false;
    // Counts from 1 at the root element, which leaves 0 free to mean that no typeFichier is being
    // read.
    std::size_t depth = 0;
};

HeaderState &headerOf(void *i_pContext) {
    return *static_cast<HeaderState *>(static_cast<xmlParserCtxt *>(i_pContext)->_private);
}

// A default namespace in the data file gives its elements a URI, and they then match none of these
// names.
bool isNamed(const xmlChar *i_pLocal, const xmlChar *i_pUri, const char *i_szName) {
    return i_pUri == nullptr && std::strcmp(reinterpret_cast<const char *>(i_pLocal), i_szName) == 0;
}

// The parent's flag has to be read before this element's own is pushed. Only the first version and
// the first typeFichier directly inside a header are taken; hasVersion is set by the element even
// when it turns out to be empty.
void onHeaderStart(void *i_pContext, const xmlChar *i_pLocal, const xmlChar *, const xmlChar *i_pUri, int,
                   const xmlChar **, int, int, const xmlChar **) {
    HeaderState &state = headerOf(i_pContext);
    // The version is the first run of text in its element, and a child element ends that run.
    state.readingVersion = false;
    const bool parentIsHeader = !state.inHeader.empty() && state.inHeader.back();
    ++state.depth;
    if (parentIsHeader && !state.header.hasVersion && isNamed(i_pLocal, i_pUri, "version")) {
        state.header.hasVersion = true;
        state.readingVersion = true;
    } else if (parentIsHeader && !state.typeDone && state.typeDepth == 0 && isNamed(i_pLocal, i_pUri, "typeFichier")) {
        state.typeDepth = static_cast<int>(state.depth);
    }
    state.inHeader.push_back(isNamed(i_pLocal, i_pUri, "XML_InfosGenerales"));
}

void onHeaderEnd(void *i_pContext, const xmlChar *, const xmlChar *, const xmlChar *) {
    HeaderState &state = headerOf(i_pContext);
    state.readingVersion = false;
    // Compared before depth is lowered, while it still counts the closing element. With no type
    // being read typeDepth is 0, which cannot match, as depth is at least 1 here.
    if (state.typeDepth == static_cast<int>(state.depth)) {
        state.typeDepth = 0;
        state.typeDone = true;
        double number = xmlXPathCastStringToNumber(reinterpret_cast<const xmlChar *>(state.typeText.c_str()));
        state.header.hasType = !std::isnan(number);
        if (state.header.hasType) state.header.type = static_cast<int>(number);
    }
    if (!state.inHeader.empty()) state.inHeader.pop_back();
    --state.depth;
    // With both values known the rest of the data file is not parsed, however long it is.
    if (state.typeDone && state.header.hasVersion) xmlStopParser(static_cast<xmlParserCtxt *>(i_pContext));
}

// Adds instead of assigning, because one text may arrive in several calls. The type goes on
// collecting through nested elements and comments, the version does not.
void onHeaderText(void *i_pContext, const xmlChar *i_pBytes, int i_iLength) {
    HeaderState &state = headerOf(i_pContext);
    const char *bytes = reinterpret_cast<const char *>(i_pBytes);
    if (state.readingVersion) state.header.version.append(bytes, static_cast<std::size_t>(i_iLength));
    if (state.typeDepth != 0) state.typeText.append(bytes, static_cast<std::size_t>(i_iLength));
}

void onHeaderOther(void *i_pContext, const xmlChar *) { headerOf(i_pContext).readingVersion = false; }

}  // namespace

// Reads the number at the front and ignores the rest, so "1", "1.0" and "1.0b" are equal, and
// "2.0.1" is 2. A version that is empty or does not start with a number is 0, and so matches other
// such versions.
float versionNumber(const std::string &i_version) {
    float version = 0.0f;
    if (std::sscanf(i_version.c_str(), "%f", &version) != 1) version = 0.0f;
    return version;
}

// Reads names only, no template. A folder that cannot be opened gives an empty catalogue, since
// the error code overload is used. The extension matches in either case.
Catalogue::Catalogue(const std::string &i_modelesFolder) {
    std::error_code ignored;
    for (const auto &file : std::filesystem::directory_iterator(i_modelesFolder, ignored)) {
        const std::string name = file.path().filename().string();
        if (file.is_regular_file(ignored) && fnmatch("*.xsl", name.c_str(), FNM_CASEFOLD) == 0) {
            TemplateEntry entry;
            entry.name = name;
            entry.path = file.path().string();
            m_entries.push_back(entry);
        }
    }
    // A directory is listed in no particular order, and position matters later: the earlier of two
    // equal templates wins and the slots go to those that come first. Sorting by name makes the
    // choice repeatable.
    std::sort(m_entries.begin(), m_entries.end(),
              [](const TemplateEntry &a, const TemplateEntry &b) { return a.name < b.name; });
}

// Judges the entry at m_read and moves on, or returns false when none is left. Entries below
// m_read are final; those from it on have not been read yet.
bool Catalogue::readNext() {
    if (m_read == m_entries.size()) return false;
    TemplateEntry &entry = m_entries[m_read];
    readEntry(entry);
    // The first one found of a format, type and version wins.
    for (std::size_t j = 0; j < m_read && entry.leftOut.empty(); ++j)
        if (m_entries[j].leftOut.empty() && m_entries[j].format == entry.format && m_entries[j].type == entry.type &&
            versionNumber(m_entries[j].version) == versionNumber(entry.version))
            entry.leftOut = "the same format, type and version as " + m_entries[j].name;
    // The count rises only for an entry still usable at this point, so unreadable and repeated
    // templates take no slot. The twentieth usable one is kept and the twenty-first is left out.
    if (entry.leftOut.empty() && ++m_catalogued > kSlots)
        entry.leftOut = "the catalogue holds twenty templates, and this one comes after them";
    // Raised last, so the comparison above covers the earlier entries and not the entry itself.
    ++m_read;
    return true;
}

// Parses whatever no lookup has reached yet, so the list returned has every leftOut settled.
const std::vector<TemplateEntry> &Catalogue::entries() {
    while (readNext()) {}
    return m_entries;
}

// Null when no template fits, which is known only after all have been read. The pointer leads into
// m_entries, which gains no elements after the constructor.
const TemplateEntry *Catalogue::templateFor(int i_format, int i_type, const std::string &i_version) {
    // Entries already read are tried first, and readNext is called only when i reaches the end of
    // them. It makes m_read one more than i, so the index below is valid, and a lookup that
    // succeeds early leaves the later templates unparsed.
    for (std::size_t i = 0; i < m_read || readNext(); ++i) {
        const TemplateEntry &entry = m_entries[i];
        if (entry.leftOut.empty() && entry.format == i_format &&
            static_cast<short>(entry.type) == static_cast<short>(i_type) &&
            versionNumber(entry.version) == versionNumber(i_version))
            return &entry;
    }
    return nullptr;
}

// Returns what was gathered even when the parse fails part way, so a caller has to look at hasType
// and hasVersion. The result of streamDocument is ignored for that reason, and because the pass
// also stops on purpose once it has both values.
SourceHeader readSourceHeader(const std::string &i_path) {
    HeaderState state;
    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    handler.startElementNs = onHeaderStart;
    handler.endElementNs = onHeaderEnd;
    handler.characters = onHeaderText;
    handler.comment = onHeaderOther;
    XmlError ignored;
    streamDocument(i_path, nullptr, handler, &state, ignored);
    state.header.version = trimmed(state.header.version);
    return state.header;
}

// Expects entries whose leftOut is settled, as Catalogue::entries gives them. A result may read:
// the catalogue holds a.xsl (type 3, version 1.2, format 1); left out: b.xsl (its typeFichier is
// 0).
std::string describeCatalogue(const std::vector<TemplateEntry> &i_catalogue) {
    std::string in, out;
    for (const TemplateEntry &entry : i_catalogue) {
        if (entry.leftOut.empty())
            in += (in.empty() ? "" : ", ") + entry.name + " (type " + std::to_string(entry.type) + ", version " +
                  (entry.version.empty() ? std::string("none") : entry.version) + ", format " +
                  std::to_string(entry.format) + ")";
        else out += (out.empty() ? "" : ", ") + entry.name + " (" + entry.leftOut + ")";
    }
    std::string text = in.empty() ? "the catalogue is empty" : "the catalogue holds " + in;
    if (!out.empty()) text += "; left out: " + out;
    return text;
}

// An empty result means that some usable template has the type and version of the source, so only
// the format asked for is lacking. Otherwise the reasons are tried from the widest to the
// narrowest: no usable template, no type in the source, no template of that type, none of that
// version.
std::string whyNoFormat(const std::vector<TemplateEntry> &i_catalogue, const std::string &i_modelesFolder,
                        const std::string &i_shownSource, bool i_bHasType, int i_type, const std::string &i_version) {
    bool any = false, ofType = false, fits = false;
    std::string versions;
    for (const TemplateEntry &entry : i_catalogue) {
        if (!entry.leftOut.empty()) continue;
        any = true;
        // The same 16-bit comparison as in templateFor; a different one here could name a reason
        // that the lookup does not follow.
        if (static_cast<short>(entry.type) != static_cast<short>(i_type)) continue;
        ofType = true;
        if (versionNumber(entry.version) == versionNumber(i_version)) fits = true;
        const std::string version = entry.version.empty() ? std::string("none") : entry.version;
        // Both texts are wrapped in separators so that whole versions are compared: "1.2" would
        // otherwise be found inside "11.2" and be left off the list.
        if ((", " + versions + ", ").find(", " + version + ", ") == std::string::npos)
            versions += (versions.empty() ? "" : ", ") + version;
    }
    if (fits) return std::string();
    if (!any) return i_modelesFolder + " holds no usable template (" + describeCatalogue(i_catalogue) + ")";
    if (!i_bHasType || i_type == 0)
        return i_shownSource + " has no XML_InfosGenerales header with a typeFichier and a version, so no template "
                               "can be chosen for it";
    const std::string version = i_version.empty() ? std::string("no version") : "version " + i_version;
    if (!ofType)
        return "no template is of the type " + std::to_string(i_type) + " of " + i_shownSource + " (" + version +
               "): " + describeCatalogue(i_catalogue);
    // Reached when templates of the type exist but none has the version, so versions holds at
    // least one entry.
    return "the templates of type " + std::to_string(i_type) + " are for version " + versions + ", not for the " +
           version + " of " + i_shownSource;
}

}  // namespace orvane::tool
