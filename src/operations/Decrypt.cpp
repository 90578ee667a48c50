// Decryption of the XML Encryption parts of a project file, in place, with
// the host's raw AES key.
#include "operations/Decrypt.h"

#include "frame/Trace.h"
#include "xml/Decryption.h"
#include "xml/Parse.h"
#include "xml/ReadPolicy.h"

namespace orvane::operations {
namespace {

void traceError(const char *i_szMessage) { traceStr("%s\n", i_szMessage); }

const char *messageOf(xml::DecryptionOutcome i_eOutcome) {
    using xml::DecryptionOutcome;
    switch (i_eOutcome) {
    case DecryptionOutcome::DONE:
        return nullptr;
    case DecryptionOutcome::NO_CONTEXT:
        return "Error: failed to create encryption context";
    case DecryptionOutcome::KEY_NOT_LOADED:
        return "Error: failed to load key";
    case DecryptionOutcome::KEY_NOT_NAMED:
        return "Error: failed to set key name for key from";
    case DecryptionOutcome::NOT_DECRYPTED:
        return "Error: decryption failed";
    }
    return "Error: decryption failed";
}

}  // namespace

bool decrypt(const char *i_szPath, const unsigned char *i_pKey, int i_iKeySize, xmlDocPtr *o_ppDoc) {
    if (o_ppDoc == nullptr) return false;
    if (i_szPath == nullptr || i_szPath[0] == '\0') return false;
    if (i_pKey == nullptr) return false;

    *o_ppDoc = xml::parseFileForOperations(i_szPath, true).release();
    xmlNodePtr root = *o_ppDoc != nullptr ? xmlDocGetRootElement(*o_ppDoc) : nullptr;
    if (root == nullptr) {
        traceError("Error: unable to parse input file");
        return false;
    }
    // A plaintext that refers to an entity of the document's DTD reads it
    // by the document's rules.
    xml::ReadScope scope({xml::folderOf(i_szPath)}, {i_szPath});
    if (const char *szFailure = messageOf(xml::decryptParts(root, i_pKey, i_iKeySize))) {
        traceError(szFailure);
        return false;
    }
    return !scope.refused();
}

}  // namespace orvane::operations
