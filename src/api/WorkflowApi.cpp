// The projection workflow: catalogue, opening for translation, projection.
#include "api/ExportGuard.h"
#include "frame/Trace.h"
#include "workflow/ProjectionWorkflow.h"

#include <orvane/Orvane_lib.h>

extern "C" {

// The report pointer goes to both the guard and the workflow. Unlike the translation exports, this
// one does not call reportResult: the value from buildCatalogue is returned unchanged.
ORVANE_API int ORVANE_InitialisationXML(unsigned char i_bValidation, T_ErrorReport *o_pRapport) {
    return orvane::guardReport("ORVANE_InitialisationXML", o_pRapport, [&] {
        trace("--- ORVANE_InitialisationXML ---\n");
        return ProjectionWorkflow::getInstance().buildCatalogue(i_bValidation != 0, o_pRapport);
    });
}

ORVANE_API int ORVANE_OuvertureTraductionXML(const char *i_szFichierSource, short *o_tabFormats,
                                             T_ErrorReport *o_pRapport) {
    return orvane::guardReport("ORVANE_OuvertureTraductionXML", o_pRapport, [&] {
        trace("--- OuvertureTraductionXML ---\n");
        // This is the three-argument overload of openForTranslation, which takes neither a version
        // nor a file type.
        return ProjectionWorkflow::getInstance().openForTranslation(i_szFichierSource, o_tabFormats, o_pRapport);
    });
}

ORVANE_API int ORVANE_OuvertureTraductionExXML(const char *i_szFichierSource, short *o_tabFormats,
                                               const char *i_szVersion, const int *i_pTypeFichier,
                                               T_ErrorReport *o_pRapport) {
    return orvane::guardReport("ORVANE_OuvertureTraductionExXML", o_pRapport, [&] {
        trace("--- OuvertureTraductionExXML ---\n");
        // The version and the file type select the five-argument overload. Both pointers are
        // passed on as received, so the meaning of a null is settled in the workflow.
        return ProjectionWorkflow::getInstance().openForTranslation(i_szFichierSource, o_tabFormats, i_szVersion,
                                                                    i_pTypeFichier, o_pRapport);
    });
}

ORVANE_API int ORVANE_ProjectionXML(const char *i_szFichierCible, int i_iFormat, int i_iMode,
                                    T_ErrorReport *o_pRapport) {
    return orvane::guardReport("ORVANE_ProjectionXML", o_pRapport, [&] {
        trace("--- ORVANE_ProjectionXML ---\n");
        // No source file is named here: only the target, the format and the mode reach the
        // workflow object. The format and mode are not range-checked at this level, and the
        // workflow's result is returned as it is.
        return ProjectionWorkflow::getInstance().project(i_szFichierCible, i_iFormat, i_iMode, o_pRapport);
    });
}

}  // extern "C"
