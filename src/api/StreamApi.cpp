// Exports of the streaming rewrites: translated copy and field modifications.
#include "api/ExportGuard.h"
#include "frame/Trace.h"
#include "stream/FileModifications.h"
#include "stream/FileTranslation.h"
#include "translation/Translator.h"

#include <orvane/Orvane_lib.h>

extern "C" {

// The return value comes from what the translator's reportResult makes of the code, so the host
// gets a plain 1 or 0 and must look in the report for the cause.
ORVANE_API int ORVANE_ParseAndTranslate(const char *i_szFichierEntree, const char *i_szFichierSortie,
                                        T_ErrorReport *o_pRapport) {
    return orvane::guardReport("ORVANE_ParseAndTranslate", o_pRapport, [&] {
        trace("--- ORVANE_ParseAndTranslate ---\n");
        // The code is held in a variable because the report can only be filled once the
        // translation has ended.
        int iCode = translateFile(i_szFichierEntree, i_szFichierSortie);
        return Translator::getInstance().reportResult(o_pRapport, iCode) ? 1 : 0;
    });
}

// There is no report parameter here, so a failure reaches the host as 0 with no code or message.
ORVANE_API int ORVANE_FileModificationsEx(const char *i_szFichierEntree, const char *i_szFichierSortie,
                                          int i_iNbModifications, const T_Modification *i_pModifications,
                                          unsigned char i_bConversion) {
    return orvane::guardExport("ORVANE_FileModificationsEx", 0, [&] {
        trace("--- ORVANE_FileModificationsEx ---\n");
        // Any non-zero conversion byte counts as yes: 2 acts like 1.
        return modifyFile(i_szFichierEntree, i_szFichierSortie, i_iNbModifications, i_pModifications,
                          i_bConversion != 0)
                   ? 1
                   : 0;
    });
}

ORVANE_API int ORVANE_FileModifications(const char *i_szFichierEntree, const char *i_szFichierSortie,
                                        int i_iNbModifications, const T_Modification *i_pModifications) {
    return orvane::guardExport("ORVANE_FileModifications", 0, [&] {
        trace("--- ORVANE_FileModifications ---\n");
        // The call goes through the exported Ex function with conversion fixed at 1, so one call
        // passes two guards and traces both banners. A change to the Ex function changes this
        // export too.
        return ORVANE_FileModificationsEx(i_szFichierEntree, i_szFichierSortie, i_iNbModifications, i_pModifications,
                                          1);
    });
}

}  // extern "C"
