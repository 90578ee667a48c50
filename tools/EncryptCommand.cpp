// orvane encrypt: elements of a file encrypted with the host's AES key as
// W3C XML Encryption, through xmlsec and its OpenSSL back end, the library
// the decryption goes through; what it writes decrypts with orvane decrypt
// and with xmlsec1 --decrypt --aeskey:CurrentKey.
#include "tools/Ciphers.h"
#include "tools/Diagnosis.h"
#include "tools/KeyOption.h"
#include "tools/Messages.h"
#include "tools/Scratch.h"
#include "tools/Tool.h"
#include "tools/XmlFiles.h"

#include <libxml/xpathInternals.h>
// xmlsec's own header first: the others use its types.
#include <xmlsec/xmlsec.h>

#include <xmlsec/crypto.h>
#include <xmlsec/keys.h>
#include <xmlsec/templates.h>
#include <xmlsec/xmlenc.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace orvane::tool {
namespace {

// The key's name in every EncryptedData written, as the library names the
// key it decrypts with.
const char kKeyName[] = "CurrentKey";

// Destroying the context also destroys the key stored in its encKey, so that key needs no owner of
// its own in encryptNode.
struct EncryptionContextFree {
    void operator()(xmlSecEncCtx *i_pContext) const { xmlSecEncCtxDestroy(i_pContext); }
};
struct NodeFree {
    void operator()(xmlNode *i_pNode) const { xmlFreeNode(i_pNode); }
};

// The last return has no test of its own: a name that matches none of the five above is encrypted
// as aes256-gcm. A cipher added to those cipherNamed finds needs its line here too.
xmlSecTransformId transformOf(const Cipher &i_cipher) {
    const std::string name = i_cipher.name;
    if (name == "aes128-cbc") return xmlSecTransformAes128CbcId;
    if (name == "aes192-cbc") return xmlSecTransformAes192CbcId;
    if (name == "aes256-cbc") return xmlSecTransformAes256CbcId;
    if (name == "aes128-gcm") return xmlSecTransformAes128GcmId;
    if (name == "aes192-gcm") return xmlSecTransformAes192GcmId;
    return xmlSecTransformAes256GcmId;
}

// Walks from the parent to the top of the document and compares each node by address with the
// whole selection. The walk starts above i_pNode, so a node is not its own ancestor. With /a and
// /a/b/c selected, c meets a two steps up and gives true, while a gives false.
bool hasSelectedAncestor(const xmlNode *i_pNode, const std::vector<xmlNode *> &i_selected) {
    for (const xmlNode *parent = i_pNode->parent; parent != nullptr; parent = parent->parent)
        for (const xmlNode *selected : i_selected)
            if (parent == selected) return true;
    return false;
}

// Encrypts one element (Type Element) or its content (Type Content) in place.
bool encryptNode(xmlDoc *io_pDoc, xmlNode *io_pNode, const Cipher &i_cipher, bool i_bContent, const Key &i_key) {
    // The template is an EncryptedData tree for xmlsec to fill in: the cipher and the Type are set
    // here, an empty CipherValue and the key name below. It is not linked into the document yet,
    // so the unique_ptr frees it when a later step fails.
    std::unique_ptr<xmlNode, NodeFree> encrypted(
        xmlSecTmplEncDataCreate(io_pDoc, transformOf(i_cipher), nullptr,
                                i_bContent ? xmlSecTypeEncContent : xmlSecTypeEncElement, nullptr, nullptr));
    if (!encrypted || xmlSecTmplEncDataEnsureCipherValue(encrypted.get()) == nullptr) return false;
    xmlNode *keyInfo = xmlSecTmplEncDataEnsureKeyInfo(encrypted.get(), nullptr);
    if (keyInfo == nullptr ||
        xmlSecTmplKeyInfoAddKeyName(keyInfo, reinterpret_cast<const xmlChar *>(kKeyName)) == nullptr)
        return false;
    // No key manager is passed, so the key has to be put into the context by hand before the
    // encryption.
    std::unique_ptr<xmlSecEncCtx, EncryptionContextFree> context(xmlSecEncCtxCreate(nullptr));
    if (!context) return false;
    // The context owns the key from here on. The bytes are taken as a raw AES key whose length
    // decides between AES-128, AES-192 and AES-256, so it must fit the cipher; runEncrypt compares
    // the two before it calls this.
    context->encKey = xmlSecKeyReadMemory(xmlSecKeyDataAesId, i_key.data(), static_cast<xmlSecSize>(i_key.size()));
    if (context->encKey == nullptr ||
        xmlSecKeySetName(context->encKey, reinterpret_cast<const xmlChar *>(kKeyName)) < 0)
        return false;
    // With Type Element the EncryptedData takes the place of io_pNode itself, so the caller must
    // not use that node after a success. With Type Content it replaces the children, and io_pNode
    // stays in the document around it.
    if (xmlSecEncCtxXmlEncrypt(context.get(), encrypted.get(), io_pNode) < 0) return false;
    // The EncryptedData element now belongs to the document.
    encrypted.release();
    return true;
}

// Goes from the command line to the key size, the input file, the selection and then the
// encryption. The tree is changed in memory and written once at the end, so when the second of two
// elements fails, OUT is left as it was although the first is already encrypted in the tree.
int runEncrypt(Tool &, Arguments &arguments) {
    const Command &command = kEncryptCommand;
    Key key;
    std::string error, output, select = "/*", cipherName = "aes256-gcm";
    if (!key.take(arguments, error)) return usageError(command, error);
    const bool hasOutput =
        takeOption(arguments, "-o", output, error) || takeOption(arguments, "--output", output, error);
    // Each further option is read only while error is empty, so that the message is about the
    // first one that went wrong.
    if (error.empty()) takeOption(arguments, "--select", select, error);
    if (error.empty()) takeOption(arguments, "--cipher", cipherName, error);
    if (!error.empty()) return usageError(command, error);
    const bool content = takeFlag(arguments, "--content");
    // Has to come after the known options and the flag are taken out, otherwise a valid --cipher
    // would count as unknown.
    if (const std::string *option = strayOption(arguments)) return usageError(command, "unknown option " + *option);
    if (arguments.size() != 1) return usageError(command, "one FILE to encrypt is needed");
    if (!hasOutput) return usageError(command, "-o OUT is needed (- for standard output)");
    if (!key.given()) return usageError(command, "the key is missing: --key-file FILE or --key-env NAME");
    const Cipher *cipher = cipherNamed(cipherName);
    if (cipher == nullptr)
        return usageError(command, "--cipher takes aes128-cbc, aes192-cbc, aes256-cbc, aes128-gcm, aes192-gcm or "
                                   "aes256-gcm, not " +
                                       cipherName);

    const std::string shown = shownName(arguments[0]);
    const std::string what = "cannot encrypt " + shown + " into " + shownName(output, true);
    // A 32-byte key written as hexadecimal digits is 64 characters long: with aes256-gcm it stops
    // here as 64 against 32, and the hint tells how to give it as text or turn it into bytes.
    if (key.size() != cipher->keyBytes)
        return printFailure({what,
                             "the key has " + std::to_string(key.size()) + " bytes, but " + cipher->name +
                                 " takes a key of " + std::to_string(cipher->keyBytes) + " bytes",
                             key.looksLikeHexText() ? "the key file holds hexadecimal text: give that text with "
                                                      "--key-env NAME, or turn the file into bytes with xxd -r -p"
                                                    : "give a key of that size, or the --cipher of its size",
                             ""});
    std::string input;
    if (!inputPath(arguments[0], ".xml", input, error)) return printFailure({what, error, "", ""});
    std::string unreadable = unreadableFile(input);
    if (!unreadable.empty()) return printFailure({what, unreadable, "check the path", ""});
    // Standard output has no path to compare. An output that does not exist yet cannot be resolved
    // by sameFile and so counts as another file.
    if (output != "-" && sameFile(input, output))
        return printFailure({what, "the output names " + shown + " itself", "choose another output", ""});
    XmlError parsed;
    // XML_PARSE_NONET keeps libxml2 from fetching a DTD or an entity over the network.
    Document document = parseFile(input, parsed, XML_PARSE_NONET);
    if (!document)
        return printFailure(
            {what, shown + " is not well-formed XML (" + parsed.text() + ")", "correct it and run again", ""});

    XPathContext context(xmlXPathNewContext(document.get()));
    if (!context) return printFailure({what, "out of memory", "", ""});
    // Cleared first, so that a message quoted below comes from this expression and not from an
    // earlier step.
    clearLibraryMessages();
    XPathObject selected(xmlXPathEvalExpression(reinterpret_cast<const xmlChar *>(select.c_str()), context.get()));
    if (!selected || selected->type != XPATH_NODESET)
        return printFailure({what,
                             "--select " + select + " is not an XPath expression that selects elements" +
                                 (firstLibraryMessage().empty() ? "" : " (" + firstLibraryMessage() + ")"),
                             "", ""});
    std::vector<xmlNode *> nodes;
    // libxml2 may give a null nodesetval for an empty result; the loop then does not run and the
    // test for an empty list below reports it.
    for (int i = 0; selected->nodesetval != nullptr && i < selected->nodesetval->nodeNr; ++i) {
        xmlNode *node = selected->nodesetval->nodeTab[i];
        if (node->type != XML_ELEMENT_NODE)
            return printFailure({what,
                                 "--select " + select + " selects something else than elements (" +
                                     (node->type == XML_ATTRIBUTE_NODE ? "an attribute" : "a text or another node") +
                                     ")",
                                 "select the element that holds it", ""});
        nodes.push_back(node);
    }
    if (nodes.empty()) return printFailure({what, "--select " + select + " selects nothing in " + shown, "", ""});

    XmlsecSession xmlsec;
    if (!xmlsec.started())
        return printFailure({what, "xmlsec and its OpenSSL back end cannot be started", "", firstLibraryMessage()});
    // An element inside another one selected goes with it.
    std::vector<xmlNode *> outermost;
    for (xmlNode *node : nodes)
        if (!hasSelectedAncestor(node, nodes)) outermost.push_back(node);
    for (xmlNode *node : outermost)
        if (!encryptNode(document.get(), node, *cipher, content, key))
            return printFailure({what, "xmlsec could not encrypt " + qualifiedName(node), "", firstLibraryMessage()});

    xmlChar *bytes = nullptr;
    int length = 0;
    // This dump adds no indenting of its own, so the parts left in clear keep their white space.
    // The output is UTF-8 whatever the encoding of the input.
    xmlDocDumpMemoryEnc(document.get(), &bytes, &length, "UTF-8");
    XmlString owned(bytes);
    const std::string text(reinterpret_cast<const char *>(bytes), static_cast<std::size_t>(length > 0 ? length : 0));
    if (!writeOutput(output, text, error)) {
        // unwritableOutput looks for a reason in the path, such as a missing folder; when it sees
        // none, the error of writeOutput is shown. Standard output has no path to look at.
        std::string unwritable = output == "-" ? std::string() : unwritableOutput(output);
        return printFailure({what, unwritable.empty() ? error : unwritable, "choose another output", ""});
    }
    return kOk;
}

}  // namespace

const Command kEncryptCommand = {
    "encrypt",
    "encrypt FILE (--key-file K | --key-env NAME) [--select XPATH] [--cipher C] [--content] -o OUT",
    "encrypt elements of a file with an AES key (W3C XML Encryption)",
    "usage: orvane encrypt FILE (--key-file K | --key-env NAME) [--select XPATH]\n"
    "                      [--cipher aes128-cbc|aes192-cbc|aes256-cbc|aes128-gcm|aes192-gcm|aes256-gcm]\n"
    "                      [--content] -o OUT\n"
    "\n"
    "Encrypts the elements of FILE that XPATH selects (default /*, the root\n"
    "element) with the raw AES key, through xmlsec, and writes the document to\n"
    "OUT (- for standard output; FILE may be - too). Each becomes an\n"
    "EncryptedData element of W3C XML Encryption with a fresh initialisation\n"
    "vector and the key name CurrentKey; an element inside another one selected\n"
    "is encrypted with it. What it writes decrypts with `orvane decrypt`, every\n"
    "export of the library that takes a key, and\n"
    "`xmlsec1 --decrypt --aeskey:CurrentKey KEY OUT`.\n"
    "\n"
    "  --select XPATH   the elements to encrypt\n"
    "  --content        encrypt their content (Type Content) instead of the\n"
    "                   elements themselves (Type Element)\n"
    "  --cipher C       the cipher (default aes256-gcm); the key must have its\n"
    "                   size: 16 bytes for aes128, 24 for aes192, 32 for aes256\n"
    "  -o, --output OUT the file to write (never FILE itself); replaced whole\n" ORVANE_KEY_OPTIONS_HELP "\n"
    "Examples:\n"
    "  head -c 32 /dev/urandom > project.key\n"
    "  orvane encrypt project.xml --key-file project.key --select /Project/Customer -o project.enc.xml\n"
    "\n"
    "Exit codes: 0 written, 1 failed (the message says why), 2 bad usage.\n",
    runEncrypt,
    kNeedsNothing};

}  // namespace orvane::tool
