/*
 * Applies field modifications to an XML file by streaming it into a copy. modifyFile refuses
 * unusable arguments and an unset language, converts the values when asked, and passes records and
 * values to writeModifiedCopy, which prepares the trace texts and the writer and leaves the pass
 * itself to rewriteFile. Converted values sit in a vector parallel to the records, which must live
 * until the rewrite returns.
 */
#include "stream/FileModifications.h"

#include "stream/ModifyingWriter.h"
#include "stream/RewritePass.h"
#include "translation/CodePage.h"
#include "translation/Translator.h"

#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kMaxValue = sizeof(T_Modification::szValue) - 1;

// The record's value as the run uses it: converted from the host's code
// page and cut to the field's size, or as it is when the conversion fails.
std::string convertedValue(const T_Modification &i_record, const std::string &i_sLanguage) {
    char *pBuffer = nullptr;
    int iLength = 0;
    // A value that fills its field with no terminating null is read up to the field's size and no
    // further.
    std::size_t iSource = strnlen(i_record.szValue, sizeof i_record.szValue);
    if (!codepageToUtf8(i_record.szValue, static_cast<int>(iSource), i_sLanguage.c_str(), &pBuffer, &iLength))
        return std::string(i_record.szValue, iSource);
    // A conversion that succeeds with a null buffer or a length of 0 gives an empty value; only a
    // failed one falls back to the record's own bytes.
    std::size_t iKept =
        pBuffer != nullptr && iLength > 0 ? wholeUtf8Length(pBuffer, static_cast<std::size_t>(iLength), kMaxValue) : 0;
    std::string sValue(pBuffer != nullptr ? pBuffer : "", iKept);
    if (pBuffer != nullptr) releaseConverted(&pBuffer);
    return sValue;
}

}  // namespace

int writeModifiedCopy(const char *i_szInput, const char *i_szOutput, int i_iNbModifications,
                      const T_Modification *i_pModifications, const std::string *i_pValues) {
    if (i_szInput == nullptr || i_pModifications == nullptr) return XML_RETOUR_NOK;
    const bool bInPlace = i_szOutput == nullptr;
    const RewriteTraces traces = {
        "parse_and_modify error: '%s' not well formed !",
        "parse_and_modify error: unable to open output file '%s' !",
        nullptr,
        "parse_and_modify error: '%s' not well formed !",
        bInPlace ? "parse_and_modify error: unable to replace input file !"
                 : "parse_and_modify error: unable to open output file '%s' !",
        nullptr,
    };
    ModifyingWriter writer(i_iNbModifications, i_pModifications, i_pValues);
    return rewriteFile(i_szInput, i_szOutput, false, false, traces, writer);
}

bool modifyFile(const char *i_szFichierEntree, const char *i_szFichierSortie, int i_iNbModifications,
                const T_Modification *i_pModifications, bool i_bConversion) {
    if (i_szFichierEntree == nullptr || i_pModifications == nullptr || i_iNbModifications <= 0) return false;
    Translator &manager = Translator::getInstance();
    if (!manager.isLanguageSet()) return false;
    // The caller's array is never written, and not copied either (10,000
    // records are 11 MB): with conversion the run keeps its own values.
    std::vector<std::string> vValues;
    // Value i belongs to record i, so each record gets one, even an empty one. The count is above
    // 0 here, so data() below is not null.
    if (i_bConversion) {
        vValues.reserve(static_cast<std::size_t>(i_iNbModifications));
        for (int i = 0; i < i_iNbModifications; ++i)
            vValues.push_back(convertedValue(i_pModifications[i], manager.getLanguageId()));
    }
    return writeModifiedCopy(i_szFichierEntree, i_szFichierSortie, i_iNbModifications, i_pModifications,
                             i_bConversion ? vValues.data() : nullptr) == XML_RETOUR_OK;
}
