// Language, backup languages, dictionaries and the host-to-UTF-8 conversion.
#include "api/ExportGuard.h"
#include "frame/Trace.h"
#include "translation/CodePage.h"
#include "translation/Translator.h"

#include <orvane/Orvane_lib.h>

#include <string>

namespace {

// A null text is refused as a whole call, before the manager is asked anything.
int refuseNullText(T_ErrorReport *o_pReport) {
    // The refusal carries the general code XML_RETOUR_NOK, so the report does not say which
    // argument was null. Callers return this function's value directly as the export's own result.
    trace("ERROR : NULL parameter\n");
    return Translator::getInstance().reportResult(o_pReport, XML_RETOUR_NOK) ? 1 : 0;
}

// Shared body of the two dictionary exports, run inside the guard of whichever was called. The
// trace line reads ORVANE_AddDico for both; only the name given to the guard tells them apart.
int addDico(const char *i_szRoot, const char *i_szName, const char *i_szExtension, const char *i_szLanguage,
            T_ErrorReport *o_pReport, bool i_bOption) {
    trace("--- ORVANE_AddDico ---\n");
    // Only null is refused. An empty text passes this test and is left to addDictionary to judge.
    if (i_szRoot == nullptr || i_szName == nullptr || i_szExtension == nullptr || i_szLanguage == nullptr)
        return refuseNullText(o_pReport);
    Translator &manager = Translator::getInstance();
    // The code is reported through the same manager that produced it, and reportResult decides
    // between 1 and 0.
    int code = manager.addDictionary(i_szRoot, i_szName, i_szExtension, i_szLanguage, i_bOption);
    return manager.reportResult(o_pReport, code) ? 1 : 0;
}

}  // namespace

extern "C" ORVANE_API int ORVANE_SetLanguage(const char *i_szCodePageLanguage, const char *i_szLanguageId,
                                             unsigned char i_bTranslateOption, T_ErrorReport *o_pRapport) {
    return orvane::guardReport("ORVANE_SetLanguage", o_pRapport, [&] {
        trace("--- ORVANE_SetLanguage ---\n");
        if (i_szCodePageLanguage == nullptr || i_szLanguageId == nullptr) return refuseNullText(o_pRapport);
        Translator &manager = Translator::getInstance();
        // The last argument is fixed at false and the host has no way to change it; only the
        // translate option comes from the call, with any non-zero byte taken as true.
        int code = manager.setLanguage(i_szCodePageLanguage, i_szLanguageId, i_bTranslateOption != 0, false);
        return manager.reportResult(o_pRapport, code) ? 1 : 0;
    });
}

extern "C" ORVANE_API int ORVANE_SetBackupLanguages(const char *i_szBackupLanguages, T_ErrorReport *o_pRapport) {
    return orvane::guardReport("ORVANE_SetBackupLanguages", o_pRapport, [&] {
        trace("--- ORVANE_SetBackupLanguages ---\n");
        if (i_szBackupLanguages == nullptr) return refuseNullText(o_pRapport);
        Translator &manager = Translator::getInstance();
        // The text is handed over whole: nothing here splits or checks a list of languages, so its
        // form is a matter for setBackupLanguage alone.
        int code = manager.setBackupLanguage(i_szBackupLanguages);
        return manager.reportResult(o_pRapport, code) ? 1 : 0;
    });
}

extern "C" ORVANE_API int ORVANE_AddDico(const char *i_szRacineDico, const char *i_szNomDico,
                                         const char *i_szExtensionDico, const char *i_szLangueDico,
                                         T_ErrorReport *o_pRapport) {
    return orvane::guardReport("ORVANE_AddDico", o_pRapport, [&] {
        // The option is fixed at false, so this call equals ORVANE_AddDicoEx with an option of 0.
        return addDico(i_szRacineDico, i_szNomDico, i_szExtensionDico, i_szLangueDico, o_pRapport, false);
    });
}

extern "C" ORVANE_API int ORVANE_AddDicoEx(const char *i_szRacineDico, const char *i_szNomDico,
                                           const char *i_szExtensionDico, const char *i_szLangueDico,
                                           T_ErrorReport *o_pRapport, unsigned char i_bDicoOption) {
    return orvane::guardReport("ORVANE_AddDicoEx", o_pRapport, [&] {
        return addDico(i_szRacineDico, i_szNomDico, i_szExtensionDico, i_szLangueDico, o_pRapport, i_bDicoOption != 0);
    });
}

// Returns 1 only when the conversion succeeds. It has no report, so the causes of a 0 appear only
// in the trace.
extern "C" ORVANE_API int ORVANE_Ansi_To_UTF8(const char *i_from_string, int i_len_from_string, char *o_to_string,
                                              int *o_len_to_string, int i_size_to_string) {
    return orvane::guardExport("ORVANE_Ansi_To_UTF8", 0, [&] {
        trace("--- ORVANE_Ansi_To_UTF8 ---\n");
        // These two tests only trace; the refusal itself comes from the condition further down. A
        // length of 0 therefore leaves two lines in the trace, this one and the one before the
        // final return.
        if (i_len_from_string == 0) trace("ERROR : i_len_from_string == 0 !!!\n");
        if (o_len_to_string == nullptr) trace("ERROR : o_len_to_string == NULL");
        Translator &manager = Translator::getInstance();
        if (manager.isLanguageSet() && i_from_string != nullptr && i_len_from_string != 0 &&
            o_len_to_string != nullptr) {
            // Starting at 0 gives the host a defined length even if the conversion stops before
            // setting one. The length is copied out on failure as well, so the host must go by the
            // return value and not by the length.
            int length = 0;
            // The pointer from c_str() is used only within this call, so it stays valid even if
            // getLanguageId returns a temporary string.
            bool converted = codepageToUtf8Buffer(i_from_string, i_len_from_string, manager.getLanguageId().c_str(),
                                                  o_to_string, &length, i_size_to_string);
            *o_len_to_string = length;
            return converted ? 1 : 0;
        }
        // Reached for a missing language, but also for a null source, a zero length or a null
        // length pointer. On this path neither the output buffer nor the length is written.
        trace("ERROR : Uninitialized module !!!\n");
        return 0;
    });
}
