/*
 * Rewrites an XML file by streaming it through SAX handlers that apply a list of modification
 * records. modifyFile copies the caller's records, converts their values to UTF-8 if asked, and
 * hands them to parse_and_modify. That function checks the input, lets the shared C_FileModifier
 * write the output during the parse, checks the output and only then commits it. Without an output
 * path, the result goes to a temporary file that finally replaces the input. The modifier is a
 * singleton, so its records are set just before a run and cleared after it.
 */
#include "stream/FileModifications.h"

#include "frame/Paths.h"
#include "frame/Trace.h"
#include "platform/Platform.h"
#include "stream/CopyTarget.h"
#include "stream/FileModifier.h"
#include "stream/ParseAndTranslate.h"
#include "stream/SaxHandlers.h"
#include "translation/CodePage.h"
#include "translation/TradManager.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// One byte of the array is kept for the closing NUL.
constexpr std::size_t kMaxValue = sizeof(T_Modification::szValue) - 1;

// At most kMaxValue bytes of a UTF-8 text, never ending inside a character.
std::size_t cutLength(const char *i_pText, std::size_t i_iLength) {
    if (i_iLength <= kMaxValue) return i_iLength;
    // The byte examined is the first one left out, which exists because the text is longer than
    // kMaxValue. If a two-byte character starts at kMaxValue - 1, its continuation byte sits at
    // kMaxValue; the cut moves back by one and the character is dropped whole.
    std::size_t iCut = kMaxValue;
    while (iCut > 0 && (static_cast<unsigned char>(i_pText[iCut]) & 0xC0) == 0x80) --iCut;
    return iCut;
}

// Replaces the value of one record, in place, by its UTF-8 form. UTF-8 may take more bytes than
// the code page, so a value that fitted before can be cut.
void convertValue(T_Modification &io_record, const std::string &i_sLanguage) {
    char *pBuffer = nullptr;
    int iLength = 0;
    // The length is bounded by the array, so a value that fills it without a NUL is not read past
    // its end.
    int iSource = static_cast<int>(strnlen(io_record.szValue, sizeof io_record.szValue));
    // A failed conversion leaves the value as the caller gave it.
    if (!codepageToUtf8(io_record.szValue, iSource, i_sLanguage.c_str(), &pBuffer, &iLength)) return;
    // A conversion that succeeds with no bytes gives 0 here, and the value becomes empty.
    std::size_t iKept = pBuffer != nullptr && iLength > 0 ? cutLength(pBuffer, static_cast<std::size_t>(iLength)) : 0;
    if (iKept > 0) std::memcpy(io_record.szValue, pBuffer, iKept);
    io_record.szValue[iKept] = '\0';
    if (pBuffer != nullptr) releaseConverted(&pBuffer);
}

}  // namespace

int parse_and_modify(const char *i_szFichierEntree, int i_iNbModifications, T_Modification *io_pModifications,
                     const char *i_szFichierSortie) {
    if (i_szFichierEntree == nullptr || io_pModifications == nullptr) return XML_RETOUR_NOK;
    std::uint32_t iStart = orvane::platform::tickCount();
    std::string sInput = i_szFichierEntree;
    makeFullPath(sInput);
    bool bInPlace = i_szFichierSortie == nullptr;
    // An in-place run needs another file to write to, as the parser is still reading the input
    // while the output grows.
    std::string sTarget = bInPlace ? getWorkDirectory() + "Tmp_Mod_File.xml" : std::string(i_szFichierSortie);
    int iResult = XML_RETOUR_OK;

    // Checked before any target is set up, so a malformed input leaves the output untouched.
    if (!isFileWellFormed(sInput.c_str())) {
        iResult = XML_ERR_FICHIER_MAL_FORME;
        traceStr("parse_and_modify error: '%s' not well formed !", sInput.c_str());
    } else {
        // Lives only in this block: it is gone before the temporary file replaces the input below.
        C_CopyTarget target(sInput, sTarget);
        C_FileModifier &modifier = C_FileModifier::getInstance();
        if (!modifier.open(target.writePath())) {
            iResult = XML_ERR_CREATION_FICHIER_CIBLE;
            traceStr("parse_and_modify error: unable to open output file '%s' !", sTarget.c_str());
        } else {
            modifier.setModifications(i_iNbModifications, io_pModifications);
            setRewriteDefaults();
            // With null user data libxml2 passes its parser context to the callbacks instead.
            int iParse = xmlSAXUserParseFile(modificationHandler(), nullptr, sInput.c_str());
            if (iParse != 0) {
                traceInt("xmlSAXUserParseFile error '%d' !", iParse);
                iResult = XML_RETOUR_NOK;
            }
            // The records are the caller's working copy: nothing keeps them past the run.
            modifier.setModifications(0, nullptr);
        }
        // Has to come before the next check, which reads the written file back from its path.
        modifier.close();
        // Each later step runs only while the result is still OK, so the first error code is the
        // one returned.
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
    // For an in-place run the trace names the caller's file, not the temporary one.
    const char *szShown = bInPlace ? i_szFichierEntree : i_szFichierSortie;
    traceIntChars("Translation duration: %d ms - %s", static_cast<int>(orvane::platform::tickCount() - iStart),
                  szShown, static_cast<int>(std::strlen(szShown)));
    return iResult;
}

bool modifyFile(const char *i_szFichierEntree, const char *i_szFichierSortie, int i_iNbModifications,
                const T_Modification *i_pModifications, bool i_bConversion) {
    // The count must be positive before the copy below, which uses it as the length of a pointer
    // range. A null output path is accepted and means an in-place run.
    if (i_szFichierEntree == nullptr || i_pModifications == nullptr || i_iNbModifications <= 0) return false;
    C_TradManager &manager = C_TradManager::getInstance();
    // A language is required even when no conversion is asked for.
    if (!manager.isLanguageSet()) return false;
    // The caller's array is never written: the run works on a copy.
    std::vector<T_Modification> vRecords(i_pModifications, i_pModifications + i_iNbModifications);
    if (i_bConversion)
        for (T_Modification &record : vRecords) convertValue(record, manager.getLanguageId());
    // The distinct error codes are reduced to a yes or no here; only the trace still tells them
    // apart.
    return parse_and_modify(i_szFichierEntree, i_iNbModifications, vRecords.data(), i_szFichierSortie) ==
           XML_RETOUR_OK;
}
