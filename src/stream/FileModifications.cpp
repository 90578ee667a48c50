#include "stream/FileModifications.h"

#include "frame/Paths.h"
#include "frame/Trace.h"
#include "platform/Platform.h"
#include "stream/CopyTarget.h"
#include "stream/ModifyingWriter.h"
#include "stream/SaxHandlers.h"
#include "translation/CodePage.h"
#include "translation/Translator.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kMaxValue = sizeof(T_Modification::szValue) - 1;

// At most kMaxValue bytes of a UTF-8 text, never ending inside a character.
std::size_t cutLength(const char *i_pText, std::size_t i_iLength) {
    if (i_iLength <= kMaxValue) return i_iLength;
    std::size_t iCut = kMaxValue;
    while (iCut > 0 && (static_cast<unsigned char>(i_pText[iCut]) & 0xC0) == 0x80) --iCut;
    return iCut;
}

// The record's value as the run uses it: converted from the host's code
// page and cut to the field's size, or as it is when the conversion fails.
std::string convertedValue(const T_Modification &i_record, const std::string &i_sLanguage) {
    char *pBuffer = nullptr;
    int iLength = 0;
    std::size_t iSource = strnlen(i_record.szValue, sizeof i_record.szValue);
    if (!codepageToUtf8(i_record.szValue, static_cast<int>(iSource), i_sLanguage.c_str(), &pBuffer, &iLength))
        return std::string(i_record.szValue, iSource);
    std::size_t iKept = pBuffer != nullptr && iLength > 0 ? cutLength(pBuffer, static_cast<std::size_t>(iLength)) : 0;
    std::string sValue(pBuffer != nullptr ? pBuffer : "", iKept);
    if (pBuffer != nullptr) releaseConverted(&pBuffer);
    return sValue;
}

}  // namespace

int writeModifiedCopy(const char *i_szInput, const char *i_szOutput, int i_iNbModifications,
                      const T_Modification *i_pModifications, const std::string *i_pValues) {
    if (i_szInput == nullptr || i_pModifications == nullptr) return XML_RETOUR_NOK;
    std::uint32_t iStart = orvane::platform::tickCount();
    std::string sInput = i_szInput;
    makeFullPath(sInput);
    bool bInPlace = i_szOutput == nullptr;
    std::string sTarget = bInPlace ? sInput : std::string(i_szOutput);
    int iResult = XML_RETOUR_OK;

    if (!isFileWellFormed(sInput.c_str())) {
        iResult = XML_ERR_FICHIER_MAL_FORME;
        traceStr("parse_and_modify error: '%s' not well formed !", sInput.c_str());
    } else {
        CopyTarget target(sInput, sTarget);
        ModifyingWriter modifier(i_iNbModifications, i_pModifications, i_pValues);
        if (!modifier.open(target.writePath())) {
            iResult = XML_ERR_CREATION_FICHIER_CIBLE;
            const std::string &sNamed = bInPlace && !target.writePath().empty() ? target.writePath() : sTarget;
            traceStr("parse_and_modify error: unable to open output file '%s' !", sNamed.c_str());
        } else {
            int iParse = parseInto(sInput.c_str(), modifier);
            if (iParse != 0) {
                traceInt("xmlSAXUserParseFile error '%d' !", iParse);
                iResult = XML_RETOUR_NOK;
            }
        }
        modifier.close();
        if (iResult == XML_RETOUR_OK && !isFileWellFormed(target.writePath().c_str())) {
            iResult = XML_ERR_FICHIER_TRADUIT_MAL_FORME;
            traceStr("parse_and_modify error: '%s' not well formed !", target.writePath().c_str());
        }
        // In place, the copy is written beside the input and renamed over
        // it: whatever fails, the input is either the old file or the new one.
        if (iResult == XML_RETOUR_OK && !target.commit()) {
            iResult = XML_ERR_CREATION_FICHIER_CIBLE;
            if (bInPlace) trace("parse_and_modify error: unable to replace input file !");
            else traceStr("parse_and_modify error: unable to open output file '%s' !", sTarget.c_str());
        }
    }
    const char *szShown = bInPlace ? i_szInput : i_szOutput;
    traceIntChars("Translation duration: %d ms - %s", static_cast<int>(orvane::platform::tickCount() - iStart), szShown,
                  static_cast<int>(std::strlen(szShown)));
    return iResult;
}

bool modifyFile(const char *i_szFichierEntree, const char *i_szFichierSortie, int i_iNbModifications,
                const T_Modification *i_pModifications, bool i_bConversion) {
    if (i_szFichierEntree == nullptr || i_pModifications == nullptr || i_iNbModifications <= 0) return false;
    Translator &manager = Translator::getInstance();
    if (!manager.isLanguageSet()) return false;
    // The caller's array is never written, and not copied either (10,000
    // records are 11 MB): with conversion the run keeps its own values.
    std::vector<std::string> vValues;
    if (i_bConversion) {
        vValues.reserve(static_cast<std::size_t>(i_iNbModifications));
        for (int i = 0; i < i_iNbModifications; ++i)
            vValues.push_back(convertedValue(i_pModifications[i], manager.getLanguageId()));
    }
    return writeModifiedCopy(i_szFichierEntree, i_szFichierSortie, i_iNbModifications, i_pModifications,
                             i_bConversion ? vValues.data() : nullptr) == XML_RETOUR_OK;
}
