#include "workflow/HeaderScan.h"

#include "platform/Platform.h"
#include "xml/Owners.h"
#include "xml/ReadPolicy.h"
#include "xml/Text.h"

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using orvane::xml::asText;

// What an open element is, for the header's paths (names without namespace).
enum Kind : unsigned char { OTHER, INFOS, APPLICATION, VERSION, FORMAT, TYPE };

// An element whose string value (all the text below it) is being read.
struct Capture {
    bool bSeen = false;
    bool bOpen = false;
    std::size_t iDepth = 0;  // open elements around it
    std::string *pValue = nullptr;

    void start(std::string *o_pValue, std::size_t i_iDepth) {
        if (bSeen) return;
        bSeen = bOpen = true;
        pValue = o_pValue;
        iDepth = i_iDepth;
    }
    void end(std::size_t i_iDepth) {
        if (bOpen && i_iDepth == iDepth) bOpen = false;
    }
    void add(const xmlChar *i_pBytes, int i_iLength) const {
        if (bOpen) pValue->append(reinterpret_cast<const char *>(i_pBytes), static_cast<std::size_t>(i_iLength));
    }
};

struct Scan {
    ScannedHeader *pHeader = nullptr;
    bool bDeclined = false;
    std::vector<Kind> vStack;
    // The text node being read (pNode null for one of no interest) and
    // whether it is a CDATA node.
    bool bInNode = false;
    std::string *pNode = nullptr;
    bool bNodeCData = false;
    // The first formatSortie and typeFichier elements, whose whole string
    // values are read while they are open.
    Capture format;
    Capture type;
    std::size_t iNodeLength = 0;  // bytes of the text node being read
};

Scan &scanOf(void *ctx) { return *static_cast<Scan *>(static_cast<xmlParserCtxtPtr>(ctx)->_private); }

void decline(void *ctx) {
    auto *context = static_cast<xmlParserCtxtPtr>(ctx);
    if (context == nullptr) return;
    if (context->_private != nullptr) scanOf(ctx).bDeclined = true;
    else context->wellFormed = 0;
    xmlStopParser(context);
}

void onMessage(void *ctx, const char *, ...) { decline(ctx); }
void onStructuredMessage(void *ctx, xmlErrorPtr) {
    // The structured channel gets the user data, which is the parser context.
    if (ctx != nullptr) decline(ctx);
}
void onSubset(void *ctx, const xmlChar *, const xmlChar *, const xmlChar *) { decline(ctx); }

// Any node other than text ends the text node being read.
void endNode(Scan &scan) {
    scan.bInNode = false;
    scan.pNode = nullptr;
    scan.iNodeLength = 0;
}

void onStart(void *ctx, const xmlChar *localname, const xmlChar *, const xmlChar *URI, int, const xmlChar **,
             int nb_attributes, int, const xmlChar **attributes) {
    Scan &scan = scanOf(ctx);
    ScannedHeader &header = *scan.pHeader;
    endNode(scan);
    // The tree checks xml:id values and may warn about them.
    for (int i = 0; i < nb_attributes; ++i) {
        const xmlChar **attribute = attributes + 5 * i;
        if (attribute[2] != nullptr && xmlStrEqual(attribute[2], XML_XML_NAMESPACE) &&
            xmlStrEqual(attribute[0], BAD_CAST "id")) {
            decline(ctx);
            return;
        }
    }
    Kind kind = OTHER;
    if (URI == nullptr) {
        const bool bUnderInfos = !scan.vStack.empty() && scan.vStack.back() == INFOS;
        const char *name = asText(localname);
        if (std::strcmp(name, "XML_InfosGenerales") == 0) kind = INFOS;
        else if (bUnderInfos && std::strcmp(name, "application") == 0) kind = APPLICATION;
        else if (bUnderInfos && std::strcmp(name, "version") == 0) kind = VERSION;
        else if (bUnderInfos && std::strcmp(name, "formatSortie") == 0) kind = FORMAT;
        else if (bUnderInfos && std::strcmp(name, "typeFichier") == 0) kind = TYPE;
        const bool bImg = std::strcmp(name, "img") == 0, bIMG = std::strcmp(name, "IMG") == 0;
        if ((bImg && !header.bImg) || (bIMG && !header.bIMG)) {
            for (int i = 0; i < nb_attributes; ++i) {
                const xmlChar **attribute = attributes + 5 * i;
                if (attribute[2] != nullptr || std::strcmp(asText(attribute[0]), "src") != 0) continue;
                std::string sValue(asText(attribute[3]), static_cast<std::size_t>(attribute[4] - attribute[3]));
                // A tree keeps an entity reference of an attribute as a node
                // of its own; only plain values are settled here.
                if (sValue.find('&') != std::string::npos) {
                    decline(ctx);
                    return;
                }
                (bImg ? header.bImg : header.bIMG) = true;
                (bImg ? header.sImg : header.sIMG) = sValue;
            }
        }
    }
    if (kind == FORMAT) scan.format.start(&header.sOutputFormat, scan.vStack.size());
    if (kind == TYPE) scan.type.start(&header.sFileType, scan.vStack.size());
    scan.vStack.push_back(kind);
}

void onEnd(void *ctx, const xmlChar *, const xmlChar *, const xmlChar *) {
    Scan &scan = scanOf(ctx);
    endNode(scan);
    if (!scan.vStack.empty()) scan.vStack.pop_back();
    scan.format.end(scan.vStack.size());
    scan.type.end(scan.vStack.size());
}

// A text or CDATA node directly in application or version: the first one of
// each in document order is its value.
void onContent(void *ctx, const xmlChar *bytes, int length, bool i_bCData) {
    Scan &scan = scanOf(ctx);
    ScannedHeader &header = *scan.pHeader;
    scan.format.add(bytes, length);
    scan.type.add(bytes, length);
    // Text after CDATA, or CDATA after text, is a node of its own.
    if (scan.bInNode && scan.bNodeCData != i_bCData) endNode(scan);
    if (scan.bDeclined) return;
    // The tree refuses a text node above libxml2's limit: so does the pass.
    scan.iNodeLength += static_cast<std::size_t>(length);
    if (scan.iNodeLength > XML_MAX_TEXT_LENGTH) {
        decline(ctx);
        return;
    }
    if (!scan.bInNode) {
        // A new node: is it the first text of an application or a version?
        scan.bInNode = true;
        scan.bNodeCData = i_bCData;
        Kind parent = scan.vStack.empty() ? OTHER : scan.vStack.back();
        if (parent == APPLICATION && !header.bApplication) {
            header.bApplication = true;
            scan.pNode = &header.sApplication;
        } else if (parent == VERSION && !header.bVersion) {
            header.bVersion = true;
            scan.pNode = &header.sVersion;
        }
    }
    if (scan.pNode != nullptr) scan.pNode->append(asText(bytes), static_cast<std::size_t>(length));
}

void onCharacters(void *ctx, const xmlChar *bytes, int length) { onContent(ctx, bytes, length, false); }
void onCData(void *ctx, const xmlChar *bytes, int length) { onContent(ctx, bytes, length, true); }
void onComment(void *ctx, const xmlChar *) { endNode(scanOf(ctx)); }
void onPI(void *ctx, const xmlChar *, const xmlChar *) { endNode(scanOf(ctx)); }
void onReference(void *ctx, const xmlChar *) { decline(ctx); }

int readFile(void *io_pFile, char *o_pBuffer, int i_iLength) {
    auto *file = static_cast<std::FILE *>(io_pFile);
    return static_cast<int>(std::fread(o_pBuffer, 1, static_cast<std::size_t>(i_iLength), file));
}
int closeFile(void *io_pFile) { return std::fclose(static_cast<std::FILE *>(io_pFile)); }

}  // namespace

bool scanHeader(const char *i_szPath, ScannedHeader &o_header) {
    o_header = ScannedHeader();
    if (i_szPath == nullptr) return false;
    // Settings that shape the tree differently (blank nodes dropped,
    // validation or pedantic messages): the tree answers.
    if (xmlKeepBlanksDefaultValue != 1 || xmlDoValidityCheckingDefaultValue != 0 || xmlPedanticParserDefaultValue != 0)
        return false;
    xmlSAXHandler handler{};
    handler.initialized = XML_SAX2_MAGIC;
    handler.internalSubset = onSubset;
    handler.externalSubset = onSubset;
    handler.startElementNs = onStart;
    handler.endElementNs = onEnd;
    handler.characters = onCharacters;
    handler.ignorableWhitespace = onCharacters;
    handler.cdataBlock = onCData;
    handler.comment = onComment;
    handler.processingInstruction = onPI;
    handler.reference = onReference;
    handler.warning = onMessage;
    handler.error = onMessage;
    handler.fatalError = onMessage;
    handler.serror = onStructuredMessage;
    // Declared before the context that points to it, so that it outlives it.
    Scan scan;
    scan.pHeader = &o_header;
    // The file is opened here, so that a file that cannot be read is no
    // message of this pass: the tree's parse reports it.
    std::FILE *file = orvane::platform::openBinary(i_szPath, "rb");
    if (file == nullptr) return false;
    // The context closes the file when it is freed.
    orvane::ParserContext context(
        xmlCreateIOParserCtxt(&handler, nullptr, readFile, closeFile, file, XML_CHAR_ENCODING_NONE));
    if (context == nullptr) return false;
    // An element with too many attributes stops the pass at once, as it
    // stops the tree's parse.
    if (context->input != nullptr) orvane::xml::watchAttributes(context->input->buf);
    context->_private = &scan;
    xmlParseDocument(context.get());
    return context->wellFormed != 0 && !scan.bDeclined;
}
