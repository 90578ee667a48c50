#include "stream/FileTranslation.h"

#include "frame/Paths.h"
#include "frame/Trace.h"
#include "platform/Platform.h"
#include "stream/CopyTarget.h"
#include "stream/SaxHandlers.h"
#include "stream/TranslatingWriter.h"

#include <orvane/Orvane_lib.h>

#include <cstring>
#include <string>

int translateFile(const char *i_szInput, const char *i_szOutput, bool i_bInputChecked) {
    trace("--- parse_and_translate ---\n");
    if (i_szInput == nullptr || i_szOutput == nullptr) {
        trace("--- parse_and_translate return XML_RETOUR_NOK ---\n");
        return XML_RETOUR_NOK;
    }
    std::uint32_t iStart = orvane::platform::tickCount();
    std::string sInput = i_szInput;
    makeFullPath(sInput);
    int iResult = XML_RETOUR_OK;

    if (!i_bInputChecked && !isFileWellFormed(sInput.c_str())) {
        iResult = XML_ERR_FICHIER_MAL_FORME;
        trace("--- parse_and_translate XML_ERR_FICHIER_MAL_FORME ---\n");
    } else {
        CopyTarget target(sInput, i_szOutput);
        TranslatingWriter writer;
        if (!writer.open(target.writePath())) {
            iResult = XML_ERR_CREATION_FICHIER_CIBLE;
            trace("--- parse_and_translate XML_ERR_CREATION_FICHIER_CIBLE ---\n");
        } else {
            int iParse = parseInto(sInput.c_str(), writer);
            if (iParse == 0) {
                trace("--- parse_and_translate return XML_RETOUR_OK ---\n");
            } else {
                traceInt("xmlSAXUserParseFile error '%d' !", iParse);
                iResult = XML_RETOUR_NOK;
            }
        }
        writer.close();
        if (iResult == XML_RETOUR_OK) {
            if (!isFileWellFormed(target.writePath().c_str())) {
                iResult = XML_ERR_FICHIER_TRADUIT_MAL_FORME;
                trace("--- parse_and_translate XML_ERR_FICHIER_TRADUIT_MAL_FORME ---\n");
            } else if (!target.commit()) {
                iResult = XML_ERR_CREATION_FICHIER_CIBLE;
                trace("--- parse_and_translate XML_ERR_CREATION_FICHIER_CIBLE ---\n");
            } else {
                trace("--- parse_and_translate XML_RETOUR_OK ---\n");
            }
        }
    }
    traceIntChars("Translation duration: %d ms - %s", static_cast<int>(orvane::platform::tickCount() - iStart),
                  i_szOutput, static_cast<int>(std::strlen(i_szOutput)));
    return iResult;
}
