#include "tools/DecryptedOutput.h"

#include "tools/Ciphers.h"
#include "tools/Scratch.h"
#include "tools/XmlFiles.h"

#include "platform/Output.h"

#include <libxml/SAX2.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlIO.h>
// xmlsec's own header first: the others use its types.
#include <xmlsec/xmlsec.h>

#include <xmlsec/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/keys.h>
#include <xmlsec/parser.h>
#include <xmlsec/strings.h>
#include <xmlsec/transforms.h>
#include <xmlsec/xmlenc.h>
#include <xmlsec/xmltree.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace orvane::tool {
namespace {

struct ParserContextFree {
    void operator()(xmlParserCtxt *i_pContext) const {
        if (i_pContext->myDoc != nullptr) xmlFreeDoc(i_pContext->myDoc);
        xmlFreeParserCtxt(i_pContext);
    }
};
struct EncryptionContextFree {
    void operator()(xmlSecEncCtx *i_pContext) const { xmlSecEncCtxDestroy(i_pContext); }
};
struct NamespaceListFree {
    void operator()(xmlNs *i_pList) const { xmlFreeNsList(i_pList); }
};

// libxml2's messages while the file is parsed, held back until the document
// is written: when the library does the work instead, its own parse of the
// file gives them, once.
class HeldMessages {
public:
    HeldMessages() : m_pfnPrevious(xmlGenericError), m_pPreviousContext(xmlGenericErrorContext) {
        xmlSetGenericErrorFunc(this, hold);
    }
    ~HeldMessages() { xmlSetGenericErrorFunc(m_pPreviousContext, m_pfnPrevious); }
    HeldMessages(const HeldMessages &) = delete;
    HeldMessages &operator=(const HeldMessages &) = delete;
    // Hands what was held to the handler in place before, piece by piece.
    void pass() {
        xmlSetGenericErrorFunc(m_pPreviousContext, m_pfnPrevious);
        for (const std::string &piece : m_pieces) m_pfnPrevious(m_pPreviousContext, "%s", piece.c_str());
        m_pieces.clear();
    }

private:
    static void hold(void *i_pSelf, const char *i_szFormat, ...) {
        char piece[2048];
        va_list arguments;
        va_start(arguments, i_szFormat);
        std::vsnprintf(piece, sizeof piece, i_szFormat, arguments);
        va_end(arguments);
        static_cast<HeldMessages *>(i_pSelf)->m_pieces.push_back(piece);
    }

    xmlGenericErrorFunc m_pfnPrevious;
    void *m_pPreviousContext;
    std::vector<std::string> m_pieces;
};

// Nothing of libxml2 or xmlsec on standard error while a plaintext is
// parsed back into the tree: a wrong key whose padding checks out gives
// bytes that would be printed with the parser's errors.
class SilencedErrors {
public:
    SilencedErrors()
        : m_pfnGeneric(xmlGenericError), m_pGenericContext(xmlGenericErrorContext), m_pfnStructured(xmlStructuredError),
          m_pStructuredContext(xmlStructuredErrorContext) {
        xmlSetGenericErrorFunc(nullptr, ignoreGeneric);
        xmlSetStructuredErrorFunc(nullptr, ignoreStructured);
        xmlSecErrorsSetCallback(ignoreXmlsec);
    }
    ~SilencedErrors() {
        xmlSecErrorsSetCallback(xmlSecErrorsDefaultCallback);
        xmlSetStructuredErrorFunc(m_pStructuredContext, m_pfnStructured);
        xmlSetGenericErrorFunc(m_pGenericContext, m_pfnGeneric);
    }
    SilencedErrors(const SilencedErrors &) = delete;
    SilencedErrors &operator=(const SilencedErrors &) = delete;

private:
    static void ignoreGeneric(void *, const char *, ...) {}
    static void ignoreStructured(void *, xmlErrorPtr) {}
    static void ignoreXmlsec(const char *, int, const char *, const char *, const char *, int, const char *) {}

    xmlGenericErrorFunc m_pfnGeneric;
    void *m_pGenericContext;
    xmlStructuredErrorFunc m_pfnStructured;
    void *m_pStructuredContext;
};

// xmlsec parses a plaintext back with its own default options, which hold
// XML_PARSE_HUGE and would switch off libxml2's amplification checks there.
// Its CDATA sections are read as text, as libxslt's copy holds them.
class ReplacementParse {
public:
    ReplacementParse() : m_iOptions(xmlSecParserGetDefaultOptions()) {
        xmlSecParserSetDefaultOptions((m_iOptions & ~XML_PARSE_HUGE) | XML_PARSE_NOCDATA);
    }
    ~ReplacementParse() { xmlSecParserSetDefaultOptions(m_iOptions); }
    ReplacementParse(const ReplacementParse &) = delete;
    ReplacementParse &operator=(const ReplacementParse &) = delete;

private:
    int m_iOptions;
};

// ---- the file's tree ---------------------------------------------------------

bool isCipherValue(const xmlNode *i_pNode) {
    return i_pNode != nullptr && i_pNode->type == XML_ELEMENT_NODE && i_pNode->ns != nullptr &&
           xmlStrEqual(i_pNode->name, xmlSecNodeCipherValue) && xmlStrEqual(i_pNode->ns->href, xmlSecEncNs);
}

// A text above libxml2's limit is refused even when it comes in one piece,
// which libxml2 alone does not measure; a cipher text alone may be longer,
// and the parser's other checks stay on for it.
void onCharacters(void *io_pContext, const xmlChar *i_pText, int i_iLength) {
    auto *context = static_cast<xmlParserCtxtPtr>(io_pContext);
    if (!isCipherValue(context->node)) {
        if (i_iLength > XML_MAX_TEXT_LENGTH) {
            context->wellFormed = 0;
            xmlStopParser(context);
            return;
        }
        xmlSAX2Characters(io_pContext, i_pText, i_iLength);
        return;
    }
    const int options = context->options;
    context->options |= XML_PARSE_HUGE;
    xmlSAX2Characters(io_pContext, i_pText, i_iLength);
    context->options = options;
}

// A document type may define entities and default attributes, which the
// library's parse settles with its own settings: the library decrypts it.
void onSubset(void *io_pContext, const xmlChar *, const xmlChar *, const xmlChar *) {
    auto *context = static_cast<xmlParserCtxtPtr>(io_pContext);
    context->wellFormed = 0;
    xmlStopParser(context);
}

Document parseEncrypted(const std::string &i_path) {
    std::unique_ptr<xmlParserCtxt, ParserContextFree> context(xmlCreateFileParserCtxt(i_path.c_str()));
    if (!context || context->sax == nullptr) return nullptr;
    context->dictNames = 1;
    context->sax->characters = onCharacters;
    // A CDATA section is read as text, as libxslt's copy holds it.
    context->sax->cdataBlock = nullptr;
    context->sax->internalSubset = onSubset;
    context->sax->externalSubset = onSubset;
    xmlParseDocument(context.get());
    if (!context->wellFormed || context->myDoc == nullptr) return nullptr;
    Document document(context->myDoc);
    context->myDoc = nullptr;
    return document;
}

// ---- the decryption ------------------------------------------------------------

bool isEncryptedData(const xmlNode *i_pNode) {
    return i_pNode->type == XML_ELEMENT_NODE && xmlStrEqual(i_pNode->name, xmlSecNodeEncryptedData) &&
           i_pNode->ns != nullptr && xmlStrEqual(i_pNode->ns->href, xmlSecEncNs);
}

// The node after i_pNode in document order once its subtree is left behind.
xmlNodePtr nextAfterSubtree(xmlNodePtr i_pNode) {
    for (xmlNodePtr node = i_pNode; node != nullptr; node = node->parent) {
        if (node->next != nullptr) return node->next;
        if (node->parent == nullptr || node->parent->type == XML_DOCUMENT_NODE) return nullptr;
    }
    return nullptr;
}

// Only a ciphertext held in the document is decrypted: a CipherReference
// would have xmlsec fetch what it names.
bool holdsCipherValue(xmlNodePtr i_pEncryptedData) {
    xmlNodePtr cipherData = xmlSecFindChild(i_pEncryptedData, xmlSecNodeCipherData, xmlSecEncNs);
    xmlNodePtr cipher = cipherData != nullptr ? xmlSecGetNextElementNode(cipherData->children) : nullptr;
    return cipher != nullptr && xmlSecCheckNodeName(cipher, xmlSecNodeCipherValue, xmlSecEncNs);
}

// True when the part names an algorithm of this key's size and carries no
// EncryptedKey: the host's key is the part's own key.
bool takesTheKeyItself(xmlNodePtr i_pEncryptedData, const Key &i_key) {
    xmlNodePtr method = xmlSecFindChild(i_pEncryptedData, xmlSecNodeEncryptionMethod, xmlSecEncNs);
    if (method == nullptr) return false;
    XmlString algorithm(xmlGetProp(method, xmlSecAttrAlgorithm));
    const Cipher *cipher =
        algorithm != nullptr ? cipherOfAlgorithm(reinterpret_cast<const char *>(algorithm.get())) : nullptr;
    if (cipher == nullptr || cipher->keyBytes != i_key.size()) return false;
    xmlNodePtr keyInfo = xmlSecFindChild(i_pEncryptedData, xmlSecNodeKeyInfo, xmlSecDSigNs);
    return keyInfo == nullptr || xmlSecFindChild(keyInfo, xmlSecNodeEncryptedKey, xmlSecEncNs) == nullptr;
}

bool holds(const xmlSecByte *i_pBytes, xmlSecSize i_size, const char *i_szText) {
    return memmem(i_pBytes, i_size, i_szText, std::strlen(i_szText)) != nullptr;
}

// True when the plaintext holds neither an EncryptedData nor a namespace
// declaration, which its bytes tell in an encoding where names are ASCII:
// its nodes then need no visit (a large plaintext is the bulk of the tree).
bool plainAsCopied(xmlDocPtr i_pDoc, xmlSecBufferPtr i_pPlaintext) {
    if (i_pDoc->encoding != nullptr && xmlStrcasecmp(i_pDoc->encoding, BAD_CAST "UTF-8") != 0) return false;
    const xmlSecByte *bytes = xmlSecBufferGetData(i_pPlaintext);
    const xmlSecSize size = xmlSecBufferGetSize(i_pPlaintext);
    return bytes != nullptr && !holds(bytes, size, "EncryptedData") && !holds(bytes, size, "xmlns");
}

// Replaces one EncryptedData by its plaintext with a key of its own, named
// as the library names it; o_resume is where the search goes on: the
// plaintext, or after it when it needs no visit. False when it does not
// decrypt or is of neither type Element nor Content.
bool decryptOne(xmlDocPtr io_pDoc, xmlNodePtr io_pEncryptedData, const Key &i_key, xmlNodePtr &o_resume) {
    // Only a part whose own algorithm takes exactly this key: xmlsec would
    // cut a longer key, and a wrapped key is the library's to unwrap.
    if (!takesTheKeyItself(io_pEncryptedData, i_key)) return false;
    std::unique_ptr<xmlSecEncCtx, EncryptionContextFree> context(xmlSecEncCtxCreate(nullptr));
    if (!context || i_key.size() <= 0) return false;
    context->encKey = xmlSecKeyReadMemory(xmlSecKeyDataAesId, i_key.data(), static_cast<xmlSecSize>(i_key.size()));
    if (context->encKey == nullptr || xmlSecKeySetName(context->encKey, BAD_CAST "CurrentKey") < 0) return false;
    context->transformCtx.enabledUris = xmlSecTransformUriTypeNone;
    if (!holdsCipherValue(io_pEncryptedData)) return false;
    xmlNodePtr parent = io_pEncryptedData->parent, previous = io_pEncryptedData->prev,
               following = io_pEncryptedData->next;
    if (xmlSecEncCtxDecrypt(context.get(), io_pEncryptedData) < 0 || context->result == nullptr ||
        !context->resultReplaced)
        return false;
    xmlNodePtr first = previous != nullptr ? previous->next : parent->children;
    o_resume = first != following && !plainAsCopied(io_pDoc, context->result) ? first : following;
    if (o_resume == nullptr && parent->type != XML_DOCUMENT_NODE) o_resume = nextAfterSubtree(parent);
    return true;
}

// ---- the tree as the identity projection copies it -------------------------------

// The binding of a prefix in scope above an element, as a copy of the
// element in its copied parent would find it; null when there is none.
xmlNsPtr bindingAbove(xmlDocPtr i_pDoc, xmlNodePtr i_pElement, const xmlChar *i_pPrefix) {
    if (i_pElement->parent != nullptr && i_pElement->parent->type == XML_ELEMENT_NODE)
        return xmlSearchNs(i_pDoc, i_pElement->parent, i_pPrefix);
    if (i_pPrefix != nullptr && xmlStrEqual(i_pPrefix, BAD_CAST "xml"))
        return xmlSearchNs(i_pDoc, i_pElement, i_pPrefix);
    return nullptr;
}

// A namespace declaration that repeats the binding in scope is not made
// again in libxslt's copy: it is set aside in io_unused, for the nodes that
// point to it. (Without a document type an attribute holds text only.)
void elementAsCopied(xmlDocPtr i_pDoc, xmlNodePtr io_pElement, xmlNsPtr &io_unused) {
    for (xmlNsPtr *link = &io_pElement->nsDef; *link != nullptr;) {
        xmlNsPtr declaration = *link;
        xmlNsPtr binding = bindingAbove(i_pDoc, io_pElement, declaration->prefix);
        if (binding == nullptr || !xmlStrEqual(binding->href, declaration->href)) {
            link = &declaration->next;
            continue;
        }
        *link = declaration->next;
        declaration->next = io_unused;
        io_unused = declaration;
    }
}

// One walk in document order decrypts every EncryptedData where the
// library's search finds it (those inside a plaintext too: the walk goes on
// through it) and brings every other element to what libxslt's copy holds,
// namespace declarations made once. False at the first part that does not
// decrypt, and for a node of another kind than an element, a text, a
// comment or a processing instruction.
bool decryptAsCopied(xmlDocPtr io_pDoc, const Key &i_key, xmlNsPtr &io_unused) {
    ReplacementParse replacement;
    SilencedErrors silenced;
    for (xmlNodePtr node = io_pDoc->children; node != nullptr;) {
        switch (node->type) {
        case XML_ELEMENT_NODE:
            if (isEncryptedData(node)) {
                if (!decryptOne(io_pDoc, node, i_key, node)) return false;
                continue;
            }
            elementAsCopied(io_pDoc, node, io_unused);
            if (node->children != nullptr) {
                node = node->children;
                continue;
            }
            break;
        case XML_TEXT_NODE:
        case XML_COMMENT_NODE:
        case XML_PI_NODE:
            break;
        default:
            return false;
        }
        node = nextAfterSubtree(node);
    }
    return true;
}

// ---- the output ------------------------------------------------------------------

int writeToOutput(void *io_pOutput, const char *i_pBytes, int i_iLength) {
    auto *output = static_cast<orvane::platform::OutputFile *>(io_pOutput);
    return output->write(i_pBytes, static_cast<std::size_t>(i_iLength)) ? i_iLength : -1;
}

// The document as libxslt saves an identity copy of it for an xsl:output of
// method xml with no other setting.
bool saveAsCopied(xmlDocPtr io_pDoc, orvane::platform::OutputFile &io_output) {
    xmlOutputBufferPtr buffer = xmlOutputBufferCreateIO(writeToOutput, nullptr, &io_output, nullptr);
    if (buffer == nullptr) return false;
    // The copy declares no encoding: libxml2 writes characters beyond ASCII
    // in its attributes as references.
    const xmlChar *encoding = io_pDoc->encoding;
    io_pDoc->encoding = nullptr;
    xmlOutputBufferWriteString(buffer, "<?xml version=\"1.0\"?>\n");
    for (xmlNodePtr node = io_pDoc->children; node != nullptr; node = node->next) {
        xmlNodeDumpOutput(buffer, io_pDoc, node, 0, 0, nullptr);
        if (node->type == XML_COMMENT_NODE && node->next != nullptr) xmlOutputBufferWriteString(buffer, "\n");
    }
    xmlOutputBufferWriteString(buffer, "\n");
    io_pDoc->encoding = encoding;
    const bool written = xmlOutputBufferFlush(buffer) >= 0 && buffer->error == 0;
    return xmlOutputBufferClose(buffer) >= 0 && written && !io_output.failed();
}

// The output written as the library writes its own: in the Windows text
// mode, staged and published whole (a file replaced, a link written
// through, a device written into), left as it was when anything fails.
bool writeOutput(xmlDocPtr io_pDoc, const std::string &i_output) {
    orvane::platform::OutputFile output(orvane::platform::LineEnds::TEXT_MODE);
    if (!output.open(orvane::platform::inspectOutput(i_output))) return false;
    return saveAsCopied(io_pDoc, output) && output.finish() && output.commit();
}

}  // namespace

bool writeDecrypted(const std::string &i_input, const Key &i_key, const std::string &i_output) {
    XmlsecSession xmlsec;
    if (!xmlsec.started()) return false;
    HeldMessages messages;
    // The declarations set aside outlive the tree whose nodes point to them.
    std::unique_ptr<xmlNs, NamespaceListFree> unused;
    Document document = parseEncrypted(i_input);
    if (!document || xmlDocGetRootElement(document.get()) == nullptr) return false;
    xmlNsPtr unusedList = nullptr;
    const bool decrypted = decryptAsCopied(document.get(), i_key, unusedList);
    unused.reset(unusedList);
    if (!decrypted || !writeOutput(document.get(), i_output)) return false;
    messages.pass();
    return true;
}

}  // namespace orvane::tool
