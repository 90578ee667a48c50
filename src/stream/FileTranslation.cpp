/*
 * Translates an XML file into a copy by giving rewriteFile a TranslatingWriter and the trace texts
 * of this job. The two flags of the caller go through unchanged, and the result code is that of
 * rewriteFile.
 */
#include "stream/FileTranslation.h"

#include "frame/Trace.h"
#include "stream/RewritePass.h"
#include "stream/TranslatingWriter.h"

#include <orvane/Orvane_lib.h>

int translateFile(const char *i_szInput, const char *i_szOutput, bool i_bInputChecked, bool i_bWorkCopy) {
    trace("--- parse_and_translate ---\n");
    // Unlike in writeModifiedCopy, a null output is refused here, not taken as a rewrite in place.
    if (i_szInput == nullptr || i_szOutput == nullptr) {
        trace("--- parse_and_translate return XML_RETOUR_NOK ---\n");
        return XML_RETOUR_NOK;
    }
    static const RewriteTraces kTraces = {
        "--- parse_and_translate XML_ERR_FICHIER_MAL_FORME ---\n",
        "--- parse_and_translate XML_ERR_CREATION_FICHIER_CIBLE ---\n",
        "--- parse_and_translate return XML_RETOUR_OK ---\n",
        "--- parse_and_translate XML_ERR_FICHIER_TRADUIT_MAL_FORME ---\n",
        "--- parse_and_translate XML_ERR_CREATION_FICHIER_CIBLE ---\n",
        "--- parse_and_translate XML_RETOUR_OK ---\n",
    };
    TranslatingWriter writer;
    return rewriteFile(i_szInput, i_szOutput, i_bInputChecked, i_bWorkCopy, kTraces, writer);
}
