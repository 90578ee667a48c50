#include "operations/ProjectionToFile.h"

#include "frame/Trace.h"
#include "operations/Decrypt.h"
#include "operations/StylesheetToTree.h"
#include "operations/TreeTranslation.h"
#include "platform/Platform.h"
#include "xml/Owners.h"
#include "xml/Parse.h"
#include "xml/ReadPolicy.h"
#include "xml/Stylesheet.h"

#include <libxml/HTMLtree.h>

#include <cstdio>

namespace orvane::operations {
namespace {

bool isEmpty(const char *i_szText) { return i_szText == nullptr || i_szText[0] == '\0'; }

// An output that names the input (or the stylesheet) would be deleted before
// it is read: such a call is refused before anything is deleted.
bool outputNamesAnInput(const char *i_szOutput, const char *i_szInput, const char *i_szXsl) {
    using platform::sameFile;
    return (i_szInput != nullptr && sameFile(i_szInput, i_szOutput)) ||
           (i_szXsl != nullptr && sameFile(i_szXsl, i_szOutput));
}

// The common start of the projections to a file: the output is deleted,
// whether it exists or not. False when the call is refused.
bool clearOutput(const char *i_szOutput, const char *i_szInput, const char *i_szXsl) {
    if (i_szOutput == nullptr) return false;
    if (outputNamesAnInput(i_szOutput, i_szInput, i_szXsl)) {
        traceStr("Refus: le fichier de sortie %s est un fichier en entree\n", i_szOutput);
        return false;
    }
    traceStr("Destruction du fichier %s\n", i_szOutput);
    platform::deleteFile(i_szOutput);
    return true;
}

bool applyStylesheetToFile(const char *i_szXsl, xmlDocPtr i_pDoc, const char *i_szOutput,
                           const std::string &i_sDataFolder) {
    if (i_szOutput == nullptr || i_szXsl == nullptr || i_pDoc == nullptr) return false;
    // Opened before the stylesheet is read: a stylesheet that does not load
    // leaves it empty.
    File file(platform::openTextForWriting(i_szOutput));
    if (file == nullptr) return false;
    xml::Stylesheet sheet(i_szXsl, {i_sDataFolder});
    XmlDoc result = sheet.apply(i_pDoc, nullptr);
    // A save or a close that fails (a full disk) is a failure, not a result.
    bool bSaved = result != nullptr && sheet.save(result.get(), file.get()) >= 0;
    bool bClosed = std::fclose(file.release()) == 0;
    return bSaved && bClosed;
}

bool saveHtml(xmlDocPtr i_pDoc, const char *i_szOutput) {
    if (i_szOutput == nullptr) return false;
    // An output that cannot be written (a directory, a missing folder, a
    // full disk) is a failure, not a result.
    // htmlSaveFile answers 0 both for an empty document and for a file it
    // could not create: the file tells them apart.
    if (i_pDoc == nullptr) return true;
    int iWritten = htmlSaveFile(i_szOutput, i_pDoc);
    return iWritten > 0 || (iWritten == 0 && platform::fileExists(i_szOutput));
}

}  // namespace

bool projectFile(const char *i_szInput, const char *i_szXsl, const char *i_szOutput, int i_iOutputMode,
                 const char **i_pParameters, bool i_bTranslate) {
    if (!clearOutput(i_szOutput, i_szInput, i_szXsl)) return false;
    if (isEmpty(i_szInput) || isEmpty(i_szXsl) || isEmpty(i_szOutput)) return false;
    XmlDoc source = xml::parseFileForOperations(i_szInput, false);
    const std::string sDataFolder = xml::folderOf(i_szInput);
    if (i_iOutputMode == 1) {
        // The translation works on the stylesheet's result here.
        XmlDoc result = applyStylesheetToTree(i_szXsl, source.get(), i_pParameters, sDataFolder);
        if (result == nullptr) return false;
        if (i_bTranslate && !translateDocument(result.get())) return false;
        return saveHtml(result.get(), i_szOutput);
    }
    if (i_bTranslate && !translateDocument(source.get())) return false;
    return applyStylesheetToFile(i_szXsl, source.get(), i_szOutput, sDataFolder);
}

bool decryptAndProject(const char *i_szInput, const char *i_szXsl, const unsigned char *i_pKey, int i_iKeySize,
                       const char *i_szOutput, int i_iOutputMode, bool i_bTranslate) {
    if (!clearOutput(i_szOutput, i_szInput, i_szXsl)) return false;
    xmlDocPtr raw = nullptr;
    bool bDecrypted = decrypt(i_szInput, i_pKey, i_iKeySize, &raw);
    XmlDoc doc(raw);
    if (!bDecrypted) return false;
    if (i_bTranslate && !translateDocument(doc.get())) return false;
    const std::string sDataFolder = xml::folderOf(i_szInput);
    if (i_iOutputMode == 1) {
        XmlDoc result = applyStylesheetToTree(i_szXsl, doc.get(), nullptr, sDataFolder);
        return result != nullptr && saveHtml(result.get(), i_szOutput);
    }
    return applyStylesheetToFile(i_szXsl, doc.get(), i_szOutput, sDataFolder);
}

}  // namespace orvane::operations
