#include "operations/ProjectionToFile.h"

#include "frame/Trace.h"
#include "frame/WorkFolder.h"
#include "operations/Decrypt.h"
#include "operations/StylesheetToTree.h"
#include "operations/TreeTranslation.h"
#include "platform/Output.h"
#include "xml/Owners.h"
#include "xml/Parse.h"
#include "xml/ReadPolicy.h"
#include "xml/Serialize.h"
#include "xml/Stylesheet.h"

#include <string>
#include <vector>

namespace orvane::operations {
namespace {

bool isEmpty(const char *i_szText) { return i_szText == nullptr || i_szText[0] == '\0'; }

// The common start of the projections to a file: what the output names is
// looked at before anything is written, and an output that would overwrite
// the input, the stylesheet or a file of the installation is refused. False
// when the call is refused.
bool acceptOutput(const char *i_szOutput, const char *i_szInput, const char *i_szXsl,
                  platform::OutputTarget &o_target) {
    if (i_szOutput == nullptr) return false;
    o_target = platform::inspectOutput(i_szOutput);
    std::vector<std::string> vInputs;
    for (const char *szInput : {i_szInput, i_szXsl})
        if (!isEmpty(szInput)) vInputs.emplace_back(szInput);
    const OutputRefusal eRefusal = refusalOf(o_target, vInputs);
    if (eRefusal != OutputRefusal::NONE) {
        traceRefusal(i_szOutput, eRefusal);
        return false;
    }
    // The line of the time when the output was deleted first: nothing is
    // deleted now, the output takes the whole result or stays as it was.
    traceStr("Destruction du fichier %s\n", i_szOutput);
    return true;
}

bool applyStylesheetToFile(const char *i_szXsl, xmlDocPtr i_pDoc, const platform::OutputTarget &i_target,
                           const std::string &i_sDataFolder) {
    if (i_szXsl == nullptr || i_pDoc == nullptr) return false;
    // Made before the stylesheet is read: a stylesheet that does not load
    // leaves it empty.
    platform::OutputFile output(platform::LineEnds::TEXT_MODE);
    if (!output.open(i_target)) return false;
    xml::Stylesheet sheet(i_szXsl, {i_sDataFolder});
    XmlDoc result = sheet.apply(i_pDoc, nullptr);
    if (result == nullptr) {
        if (output.finish()) output.commit();
        return false;
    }
    // A save or a close that fails (a full disk) is a failure, not a result.
    return sheet.save(result.get(), output) >= 0 && output.finish() && output.commit();
}

bool saveHtml(xmlDocPtr i_pDoc, const platform::OutputTarget &i_target) {
    if (i_pDoc == nullptr) return true;
    platform::OutputFile output;
    return output.open(i_target) && xml::saveHtml(i_pDoc, output) >= 0 && output.finish() && output.commit();
}

}  // namespace

bool projectFile(const char *i_szInput, const char *i_szXsl, const char *i_szOutput, int i_iOutputMode,
                 const char **i_pParameters, bool i_bTranslate) {
    platform::OutputTarget target;
    if (!acceptOutput(i_szOutput, i_szInput, i_szXsl, target)) return false;
    if (isEmpty(i_szInput) || isEmpty(i_szXsl) || isEmpty(i_szOutput)) return false;
    XmlDoc source = xml::parseFileForOperations(i_szInput, false);
    const std::string sDataFolder = xml::folderOf(i_szInput);
    if (i_iOutputMode == 1) {
        // The translation works on the stylesheet's result here.
        XmlDoc result = applyStylesheetToTree(i_szXsl, source.get(), i_pParameters, sDataFolder);
        if (result == nullptr) return false;
        if (i_bTranslate && !translateDocument(result.get())) return false;
        return saveHtml(result.get(), target);
    }
    if (i_bTranslate && !translateDocument(source.get())) return false;
    return applyStylesheetToFile(i_szXsl, source.get(), target, sDataFolder);
}

bool decryptAndProject(const char *i_szInput, const char *i_szXsl, const unsigned char *i_pKey, int i_iKeySize,
                       const char *i_szOutput, int i_iOutputMode, bool i_bTranslate) {
    platform::OutputTarget target;
    if (!acceptOutput(i_szOutput, i_szInput, i_szXsl, target)) return false;
    xmlDocPtr raw = nullptr;
    bool bDecrypted = decrypt(i_szInput, i_pKey, i_iKeySize, &raw);
    XmlDoc doc(raw);
    if (!bDecrypted) return false;
    if (i_bTranslate && !translateDocument(doc.get())) return false;
    const std::string sDataFolder = xml::folderOf(i_szInput);
    if (i_iOutputMode == 1) {
        XmlDoc result = applyStylesheetToTree(i_szXsl, doc.get(), nullptr, sDataFolder);
        return result != nullptr && saveHtml(result.get(), target);
    }
    return applyStylesheetToFile(i_szXsl, doc.get(), target, sDataFolder);
}

}  // namespace orvane::operations
