#include "stream/FileModifications.h"

#include "frame/Paths.h"
#include "frame/Trace.h"
#include "platform/Platform.h"
#include "stream/CopyTarget.h"
#include "stream/ModifyingWriter.h"
#include "stream/ParseAndTranslate.h"
#include "stream/SaxHandlers.h"
#include "translation/CodePage.h"
#include "translation/Translator.h"
#include "xml/Defaults.h"
#include "xml/SaxParse.h"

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

// parse_and_modify on records that are only read: the create flags the run
// clears are io_pCreate, and the values come from i_pValues when given.
int modifyRecords(const char *i_szFichierEntree, int i_iNbModifications, const T_Modification *i_pModifications,
                  char *io_pCreate, std::size_t i_iCreateStride, const std::string *i_pValues,
                  const char *i_szFichierSortie);

}  // namespace

int parse_and_modify(const char *i_szFichierEntree, int i_iNbModifications, T_Modification *io_pModifications,
                     const char *i_szFichierSortie) {
    if (i_szFichierEntree == nullptr || io_pModifications == nullptr) return XML_RETOUR_NOK;
    return modifyRecords(i_szFichierEntree, i_iNbModifications, io_pModifications, &io_pModifications->bCreateIfMissing,
                         sizeof(T_Modification), nullptr, i_szFichierSortie);
}

namespace {

int modifyRecords(const char *i_szFichierEntree, int i_iNbModifications, const T_Modification *i_pModifications,
                  char *io_pCreate, std::size_t i_iCreateStride, const std::string *i_pValues,
                  const char *i_szFichierSortie) {
    std::uint32_t iStart = orvane::platform::tickCount();
    std::string sInput = i_szFichierEntree;
    makeFullPath(sInput);
    bool bInPlace = i_szFichierSortie == nullptr;
    std::string sTarget = bInPlace ? getWorkDirectory() + "Tmp_Mod_File.xml" : std::string(i_szFichierSortie);
    int iResult = XML_RETOUR_OK;

    if (!isFileWellFormed(sInput.c_str())) {
        iResult = XML_ERR_FICHIER_MAL_FORME;
        traceStr("parse_and_modify error: '%s' not well formed !", sInput.c_str());
    } else {
        CopyTarget target(sInput, sTarget);
        ModifyingWriter &modifier = ModifyingWriter::getInstance();
        if (!modifier.open(target.writePath())) {
            iResult = XML_ERR_CREATION_FICHIER_CIBLE;
            traceStr("parse_and_modify error: unable to open output file '%s' !", sTarget.c_str());
        } else {
            modifier.setModifications(i_iNbModifications, i_pModifications, io_pCreate, i_iCreateStride, i_pValues);
            orvane::xml::useStreamingRewriteDefaults();
            int iParse = orvane::xml::parseFileWithSax(sInput.c_str(), *modificationHandler(), nullptr);
            if (iParse != 0) {
                traceInt("xmlSAXUserParseFile error '%d' !", iParse);
                iResult = XML_RETOUR_NOK;
            }
            // The records are the caller's working copy: nothing keeps them past the run.
            modifier.setModifications(0, nullptr, nullptr, 0, nullptr);
        }
        modifier.close();
        if (iResult == XML_RETOUR_OK && !isFileWellFormed(target.writePath().c_str())) {
            iResult = XML_ERR_FICHIER_TRADUIT_MAL_FORME;
            traceStr("parse_and_modify error: '%s' not well formed !", target.writePath().c_str());
        }
        if (iResult == XML_RETOUR_OK && !target.commit()) {
            iResult = XML_ERR_CREATION_FICHIER_CIBLE;
            traceStr("parse_and_modify error: unable to open output file '%s' !", sTarget.c_str());
        }
    }
    // The input is replaced in one rename (or a copy beside it, then a
    // rename): whatever fails, it is either the old file or the new one.
    if (iResult == XML_RETOUR_OK && bInPlace && !orvane::platform::replaceFile(sTarget, sInput)) {
        iResult = XML_ERR_CREATION_FICHIER_CIBLE;
        trace("parse_and_modify error: unable to replace input file !");
    }
    const char *szShown = bInPlace ? i_szFichierEntree : i_szFichierSortie;
    traceIntChars("Translation duration: %d ms - %s", static_cast<int>(orvane::platform::tickCount() - iStart), szShown,
                  static_cast<int>(std::strlen(szShown)));
    return iResult;
}

}  // namespace

bool modifyFile(const char *i_szFichierEntree, const char *i_szFichierSortie, int i_iNbModifications,
                const T_Modification *i_pModifications, bool i_bConversion) {
    if (i_szFichierEntree == nullptr || i_pModifications == nullptr || i_iNbModifications <= 0) return false;
    Translator &manager = Translator::getInstance();
    if (!manager.isLanguageSet()) return false;
    // The caller's array is never written, and not copied either (10,000
    // records are 11 MB): the run keeps its own create flags and, with
    // conversion, its own values.
    std::vector<char> vCreate(static_cast<std::size_t>(i_iNbModifications));
    for (int i = 0; i < i_iNbModifications; ++i)
        vCreate[static_cast<std::size_t>(i)] = i_pModifications[i].bCreateIfMissing;
    std::vector<std::string> vValues;
    if (i_bConversion) {
        vValues.reserve(vCreate.size());
        for (int i = 0; i < i_iNbModifications; ++i)
            vValues.push_back(convertedValue(i_pModifications[i], manager.getLanguageId()));
    }
    return modifyRecords(i_szFichierEntree, i_iNbModifications, i_pModifications, vCreate.data(), 1,
                         i_bConversion ? vValues.data() : nullptr, i_szFichierSortie) == XML_RETOUR_OK;
}
