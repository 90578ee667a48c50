// Decryption of the XML Encryption parts of a project file, in place, with
// the host's raw AES key.
#include "operations/ProjectProcessor.h"
#include "operations/XmlsecOwners.h"

#include "frame/Trace.h"
#include "frame/XmlOwners.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <xmlsec/openssl/crypto.h>
#include <xmlsec/strings.h>

#include <cstring>

namespace {

void traceError(const char *i_szMessage) { traceStr("%s\n", i_szMessage); }

// libxml2 refuses a text node above 10,000,000 bytes unless the parse is
// "huge", and a huge parse also drops the entity amplification checks. The
// cipher text of a large encrypted element is one such text node: lift the
// limit for the text callback only, so the checks made by the parser itself
// (entity expansion, nesting depth) stay in force for the whole document.
void charactersWithoutLengthLimit(void *io_pContext, const xmlChar *i_pText, int i_iLength) {
    auto *context = static_cast<xmlParserCtxtPtr>(io_pContext);
    int options = context->options;
    context->options |= XML_PARSE_HUGE;
    xmlSAX2Characters(io_pContext, i_pText, i_iLength);
    context->options = options;
}

// Parses a file like xmlParseFile does (the process-wide defaults apply),
// with long text nodes accepted. Null when the file does not parse.
xmlDocPtr parseProjectFile(const char *i_szPath) {
    orvane::ParserCtxt context(xmlCreateFileParserCtxt(i_szPath));
    if (context == nullptr) return nullptr;
    if (context->sax != nullptr) context->sax->characters = charactersWithoutLengthLimit;
    xmlParseDocument(context.get());
    xmlDocPtr doc = context->myDoc;
    context->myDoc = nullptr;
    if (!context->wellFormed) {
        xmlFreeDoc(doc);
        return nullptr;
    }
    return doc;
}

bool isEncryptedData(xmlNodePtr i_pNode) {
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

// The first EncryptedData element at or after i_pStart in document order,
// through element children only (with entity substitution on, nothing else
// of the tree holds elements).
xmlNodePtr findEncryptedData(xmlNodePtr i_pStart) {
    xmlNodePtr node = i_pStart;
    while (node != nullptr) {
        if (node->type == XML_ELEMENT_NODE) {
            if (isEncryptedData(node)) return node;
            if (node->children != nullptr) {
                node = node->children;
                continue;
            }
        }
        node = nextAfterSubtree(node);
    }
    return nullptr;
}

}  // namespace

bool C_ProjectProcessor::decrypt(const char *i_szPath, const unsigned char *i_pKey, int i_iKeySize,
                                 xmlDocPtr *o_ppDoc) {
    if (o_ppDoc == nullptr) return false;
    if (i_szPath == nullptr || i_szPath[0] == '\0') return false;
    if (i_pKey == nullptr) return false;

    xmlSubstituteEntitiesDefault(1);
    *o_ppDoc = parseProjectFile(i_szPath);
    xmlNodePtr root = *o_ppDoc != nullptr ? xmlDocGetRootElement(*o_ppDoc) : nullptr;
    if (root == nullptr) {
        traceError("Error: unable to parse input file");
        return false;
    }

    // Everything before an element just decrypted is free of EncryptedData
    // (it was the first one), so the next one is inside its plaintext or
    // after it: the search goes on from there instead of from the root.
    for (xmlNodePtr node = findEncryptedData(root); node != nullptr;) {
        orvane::EncCtx context(xmlSecEncCtxCreate(nullptr));
        if (context == nullptr) {
            traceError("Error: failed to create encryption context");
            return false;
        }
        // A negative size would be read as a huge unsigned count.
        if (i_iKeySize > 0)
            context->encKey = xmlSecKeyReadMemory(xmlSecOpenSSLKeyDataAesId, i_pKey,
                                                  static_cast<xmlSecSize>(i_iKeySize));
        if (context->encKey == nullptr) {
            traceError("Error: failed to load key");
            return false;
        }
        if (xmlSecKeySetName(context->encKey, BAD_CAST "CurrentKey") < 0) {
            traceError("Error: failed to set key name for key from");
            return false;
        }

        xmlNodePtr parent = node->parent;
        xmlNodePtr previous = node->prev;
        xmlNodePtr following = node->next;
        if (xmlSecEncCtxDecrypt(context.get(), node) < 0 || context->result == nullptr) {
            traceError("Error: decryption failed");
            return false;
        }
        if (!context->resultReplaced) {
            // Neither Element nor Content: xmlsec leaves the element in the
            // tree, so it would stay encrypted while the answer said otherwise.
            traceError("Error: decrypted data not replaced in the document");
            return false;
        }
        // The plaintext now stands where the element stood.
        xmlNodePtr first = previous != nullptr ? previous->next : parent->children;
        xmlNodePtr resume = first != following ? first : following;
        if (resume == nullptr && parent->type != XML_DOCUMENT_NODE) resume = nextAfterSubtree(parent);
        node = findEncryptedData(resume);
    }
    return true;
}
