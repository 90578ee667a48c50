#include "stream/RewritePass.h"

#include "frame/Paths.h"
#include "frame/Trace.h"
#include "platform/Platform.h"
#include "stream/CopyTarget.h"
#include "stream/CopyWriter.h"
#include "stream/SaxHandlers.h"

#include <orvane/Orvane_lib.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

void note(const char *i_szLine, const std::string &i_sPath) {
    if (i_szLine != nullptr) traceStr(i_szLine, i_sPath.c_str());
}

}  // namespace

int rewriteFile(const char *i_szInput, const char *i_szOutput, bool i_bInputChecked, const RewriteTraces &i_traces,
                CopyWriter &io_writer) {
    std::uint32_t iStart = orvane::platform::tickCount();
    std::string sInput = i_szInput;
    makeFullPath(sInput);
    const bool bInPlace = i_szOutput == nullptr;
    const std::string sTarget = bInPlace ? sInput : std::string(i_szOutput);
    int iResult = XML_RETOUR_OK;

    if (!i_bInputChecked && !isFileWellFormed(sInput.c_str())) {
        iResult = XML_ERR_FICHIER_MAL_FORME;
        note(i_traces.szInputNotWellFormed, sInput);
    } else {
        CopyTarget target(sInput, sTarget);
        const std::string &sWritten = bInPlace && !target.writePath().empty() ? target.writePath() : sTarget;
        if (!io_writer.open(target.writePath())) {
            iResult = XML_ERR_CREATION_FICHIER_CIBLE;
            note(i_traces.szCannotWrite, sWritten);
        } else {
            int iParse = parseInto(sInput.c_str(), io_writer);
            if (iParse == 0) {
                note(i_traces.szParsed, sInput);
            } else {
                traceInt("xmlSAXUserParseFile error '%d' !", iParse);
                iResult = XML_RETOUR_NOK;
            }
        }
        // A copy the disk did not take whole is no copy: cut after its root
        // element, it would even pass the check.
        if (!io_writer.close() && iResult == XML_RETOUR_OK) {
            iResult = XML_ERR_CREATION_FICHIER_CIBLE;
            note(i_traces.szCannotWrite, sWritten);
        }
        if (iResult == XML_RETOUR_OK) {
            if (!isFileWellFormed(target.writePath().c_str())) {
                iResult = XML_ERR_FICHIER_TRADUIT_MAL_FORME;
                note(i_traces.szCopyNotWellFormed, target.writePath());
            } else if (!target.commit()) {
                iResult = XML_ERR_CREATION_FICHIER_CIBLE;
                note(i_traces.szCannotCommit, sTarget);
            } else {
                note(i_traces.szDone, sTarget);
            }
        }
    }
    const char *szShown = bInPlace ? i_szInput : i_szOutput;
    traceIntChars("Translation duration: %d ms - %s", static_cast<int>(orvane::platform::tickCount() - iStart), szShown,
                  static_cast<int>(std::strlen(szShown)));
    return iResult;
}
