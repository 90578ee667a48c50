#include "xml/Decryption.h"

#include "xml/CipherReferences.h"
#include "xml/Errors.h"
#include "xml/HostKey.h"
#include "xml/Owners.h"
#include "xml/TreeWalk.h"

#include <libxml/parser.h>
#include <xmlsec/keyinfo.h>
#include <xmlsec/openssl/crypto.h>
#include <xmlsec/parser.h>
#include <xmlsec/strings.h>
#include <xmlsec/transforms.h>
#include <xmlsec/xmlenc.h>
#include <xmlsec/xmltree.h>

#include <initializer_list>
#include <memory>
#include <string>

namespace orvane::xml {
namespace {

// An encryption context owns the contexts made for it, and the keys it found.
struct EncryptionContextDestroy {
    void operator()(xmlSecEncCtxPtr i_pContext) const { xmlSecEncCtxDestroy(i_pContext); }
};
using EncryptionContext = std::unique_ptr<xmlSecEncCtx, EncryptionContextDestroy>;

bool isEncryptedData(xmlNodePtr i_pNode) {
    return i_pNode->type == XML_ELEMENT_NODE && xmlStrEqual(i_pNode->name, xmlSecNodeEncryptedData) &&
           i_pNode->ns != nullptr && xmlStrEqual(i_pNode->ns->href, xmlSecEncNs);
}

// The first EncryptedData element at or after i_pStart in document order.
xmlNodePtr findEncryptedData(xmlNodePtr i_pStart) {
    for (xmlNodePtr node = i_pStart; node != nullptr; node = nextWithin(node, nullptr))
        if (isEncryptedData(node)) return node;
    return nullptr;
}

// xmlsec parses a plaintext back into the tree with its own default
// options, which hold XML_PARSE_HUGE: that would switch off libxml2's entity
// amplification checks for the plaintext, where a reference to an entity of
// the document's DTD would then expand without bound. The checks stay on
// while this library decrypts (a long text still passes: libxml2 measures a
// text given in one piece only against the huge limit).
class ReplacementParseChecks {
public:
    ReplacementParseChecks() : m_iOptions(xmlSecParserGetDefaultOptions()) {
        xmlSecParserSetDefaultOptions(m_iOptions & ~XML_PARSE_HUGE);
    }
    ~ReplacementParseChecks() { xmlSecParserSetDefaultOptions(m_iOptions); }
    ReplacementParseChecks(const ReplacementParseChecks &) = delete;
    ReplacementParseChecks &operator=(const ReplacementParseChecks &) = delete;

private:
    int m_iOptions;
};

// The transforms a part may name: the AES ciphers, and AES key wrap for an
// EncryptedKey. xmlsec refuses any other one when it reads the part; the
// transforms of a CipherReference are read beforehand (xml/CipherReferences).
bool enableOnlyTheNeededTransforms(xmlSecTransformCtx &io_transforms) {
    const xmlSecTransformId enabled[] = {
        xmlSecOpenSSLTransformAes128CbcId, xmlSecOpenSSLTransformAes192CbcId, xmlSecOpenSSLTransformAes256CbcId,
        xmlSecOpenSSLTransformAes128GcmId, xmlSecOpenSSLTransformAes192GcmId, xmlSecOpenSSLTransformAes256GcmId,
        xmlSecOpenSSLTransformKWAes128Id,  xmlSecOpenSSLTransformKWAes192Id,  xmlSecOpenSSLTransformKWAes256Id,
    };
    for (xmlSecTransformId id : enabled)
        if (xmlSecPtrListAdd(&io_transforms.enabledTransforms, const_cast<void *>(static_cast<const void *>(id))) < 0)
            return false;
    // The part is decrypted from a CipherValue: nothing the document names
    // is read, whatever its kind of URI.
    io_transforms.enabledUris = xmlSecTransformUriTypeNone;
    return true;
}

bool enableKeyData(xmlSecKeyInfoCtx &io_keyInfo, std::initializer_list<xmlSecKeyDataId> i_enabled) {
    for (xmlSecKeyDataId id : i_enabled)
        if (xmlSecPtrListAdd(&io_keyInfo.enabledKeyData, const_cast<void *>(static_cast<const void *>(id))) < 0)
            return false;
    // A RetrievalMethod is not followed, whatever its URI.
    io_keyInfo.retrievalMethodCtx.enabledUris = xmlSecTransformUriTypeNone;
    return true;
}

// The context of one part. Its KeyInfo may name the host's key (KeyName) or
// hold EncryptedKey elements; the host's key serves when it has neither.
// An EncryptedKey is read by a context of its own, made here rather than by
// xmlsec, which would make it with every URI and transform allowed: it
// takes the host's key and no further EncryptedKey. An EncryptedKey that
// does not unwrap with the host's key is passed over (xmlsec's default), so
// that a file that carries its key for several recipients opens with each one's.
EncryptionContext makePartContext(xmlSecKeysMngrPtr i_pManager) {
    EncryptionContext keyContext(xmlSecEncCtxCreate(i_pManager));
    EncryptionContext context(xmlSecEncCtxCreate(i_pManager));
    if (keyContext == nullptr || context == nullptr) return nullptr;
    keyContext->mode = xmlEncCtxModeEncryptedKey;
    if (!enableOnlyTheNeededTransforms(keyContext->transformCtx) ||
        !enableKeyData(keyContext->keyInfoReadCtx, {xmlSecKeyDataNameId}) ||
        !enableOnlyTheNeededTransforms(context->transformCtx) ||
        !enableKeyData(context->keyInfoReadCtx, {xmlSecKeyDataNameId, xmlSecKeyDataEncryptedKeyId}))
        return nullptr;
    context->keyInfoReadCtx.encCtx = keyContext.release();
    return context;
}

bool isCipherData(xmlNodePtr i_pNode) {
    return i_pNode->type == XML_ELEMENT_NODE && xmlSecCheckNodeName(i_pNode, xmlSecNodeCipherData, xmlSecEncNs);
}

// The first element of a CipherData, if it is a CipherValue.
bool holdsCipherValue(xmlNodePtr i_pCipherData) {
    xmlNodePtr cipher = xmlSecGetNextElementNode(i_pCipherData->children);
    return cipher != nullptr && xmlSecCheckNodeName(cipher, xmlSecNodeCipherValue, xmlSecEncNs);
}

// A part that xmlsec can put back into the tree: of type Element or Content
// (of any other, xmlsec decrypts it and leaves it where it is), with its
// cipher text in a CipherValue or named by a CipherReference into the
// document, and every EncryptedKey of its KeyInfo with a CipherValue (a
// CipherData with neither child makes xmlsec leave its output buffer
// behind, and xmlsec would read what an EncryptedKey's reference names).
// All is checked before a byte is decrypted, so that its failure tells
// nothing about the cipher text. o_pReference receives the part's
// CipherReference, or null.
bool canBeDecrypted(xmlNodePtr i_pEncryptedData, xmlNodePtr &o_pReference) {
    o_pReference = nullptr;
    XmlString type(xmlGetNoNsProp(i_pEncryptedData, xmlSecAttrType));
    if (type == nullptr ||
        !(xmlStrEqual(type.get(), xmlSecTypeEncElement) || xmlStrEqual(type.get(), xmlSecTypeEncContent)))
        return false;
    xmlNodePtr cipherData = xmlSecFindChild(i_pEncryptedData, xmlSecNodeCipherData, xmlSecEncNs);
    xmlNodePtr cipher = cipherData != nullptr ? xmlSecGetNextElementNode(cipherData->children) : nullptr;
    if (cipher != nullptr && xmlSecCheckNodeName(cipher, xmlSecNodeCipherReference, xmlSecEncNs)) {
        if (!isReadableReference(cipher)) return false;
        o_pReference = cipher;
    }
    for (xmlNodePtr node = i_pEncryptedData; node != nullptr; node = nextWithin(node, i_pEncryptedData))
        if (isCipherData(node) && !(node == cipherData && o_pReference != nullptr) && !holdsCipherValue(node))
            return false;
    return cipherData != nullptr;
}

// Decrypts one part and puts its plaintext in its place. A wrong key whose
// padding happens to check out gives bytes that xmlsec tries to parse as
// XML: libxml2 would print its parser errors, and the decrypted bytes with
// them, on the host's standard error, and xmlsec's own error lines (which
// go through libxml2's error output too) would tell which step failed. The
// cipher text a reference names is read first, and the part decrypted from
// a CipherValue that holds it.
bool decryptPart(xmlSecEncCtxPtr io_pContext, xmlNodePtr io_pEncryptedData, xmlNodePtr i_pReference) {
    SilencedErrorOutput silenced;
    std::unique_ptr<CipherValueInstead> value;
    if (i_pReference != nullptr) {
        std::string cipherValue;
        if (!readCipherReference(i_pReference, cipherValue)) return false;
        value = std::make_unique<CipherValueInstead>(i_pReference, cipherValue);
        if (!value->placed()) return false;
    }
    if (xmlSecEncCtxDecrypt(io_pContext, io_pEncryptedData) < 0 || io_pContext->result == nullptr) return false;
    // Of type Element or Content, as checked: xmlsec has replaced the element.
    if (!io_pContext->resultReplaced) return false;
    if (value != nullptr) value->partReplaced();
    return true;
}

}  // namespace

DecryptionOutcome decryptParts(xmlNodePtr i_pRoot, const unsigned char *i_pKey, int i_iKeySize) {
    ReplacementParseChecks checks;
    // Everything before an element just decrypted is free of EncryptedData
    // (it was the first one), so the next one is inside its plaintext or
    // after it: the search goes on from there instead of from the root.
    for (xmlNodePtr node = findEncryptedData(i_pRoot); node != nullptr;) {
        KeysManager keys;
        switch (makeHostKeyManager(i_pKey, i_iKeySize, keys)) {
        case HostKeyOutcome::READY:
            break;
        case HostKeyOutcome::NO_MANAGER:
            return DecryptionOutcome::NO_CONTEXT;
        case HostKeyOutcome::NOT_LOADED:
            return DecryptionOutcome::KEY_NOT_LOADED;
        case HostKeyOutcome::NOT_NAMED:
            return DecryptionOutcome::KEY_NOT_NAMED;
        }
        // Made after the keys manager it uses, so that it is destroyed first.
        EncryptionContext context = makePartContext(keys.get());
        if (context == nullptr) return DecryptionOutcome::NO_CONTEXT;

        xmlNodePtr reference = nullptr;
        if (!canBeDecrypted(node, reference)) return DecryptionOutcome::NOT_DECRYPTED;
        xmlNodePtr parent = node->parent;
        xmlNodePtr previous = node->prev;
        xmlNodePtr following = node->next;
        if (!decryptPart(context.get(), node, reference)) return DecryptionOutcome::NOT_DECRYPTED;
        // The plaintext now stands where the element stood.
        xmlNodePtr first = previous != nullptr ? previous->next : parent->children;
        xmlNodePtr resume = first != following ? first : following;
        if (resume == nullptr && parent->type != XML_DOCUMENT_NODE) resume = nextAfterSubtree(parent);
        node = findEncryptedData(resume);
    }
    return DecryptionOutcome::DONE;
}

}  // namespace orvane::xml
