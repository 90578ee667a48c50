/*
 * Runs one rewrite from input check to published copy, with a single result code that decides
 * which later steps still run. The input is checked first, then the target is inspected and,
 * unless it is refused, the writer is opened on it and fed by the parse. The writer must be closed
 * before the copy is read back, and the copy is read back before commit() puts it in place.
 * Failures do not return early: they set the code, and the duration line is traced in every case.
 */
#include "stream/RewritePass.h"

#include "frame/Paths.h"
#include "frame/Trace.h"
#include "frame/WorkFolder.h"
#include "platform/Output.h"
#include "platform/Platform.h"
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

int rewriteFile(const char *i_szInput, const char *i_szOutput, bool i_bInputChecked, bool i_bWorkCopy,
                const RewriteTraces &i_traces, CopyWriter &io_writer) {
    using namespace orvane::platform;
    std::uint32_t iStart = tickCount();
    std::string sInput = i_szInput;
    makeFullPath(sInput);
    const bool bInPlace = i_szOutput == nullptr;
    // Taken after makeFullPath, so that in place the target is the absolute input path.
    const std::string sTarget = bInPlace ? sInput : std::string(i_szOutput);
    int iResult = XML_RETOUR_OK;

    if (!i_bInputChecked && !isFileWellFormed(sInput.c_str())) {
        iResult = XML_ERR_FICHIER_MAL_FORME;
        note(i_traces.szInputNotWellFormed, sInput);
    } else {
        // Inspected before anything is written; the comparison with the input, the refusal and the
        // opening all work from this one result.
        const OutputTarget target = inspectOutput(sTarget);
        // A copy that takes its input's place is put there only once it is
        // checked; any other copy stays as written after a failed parse or
        // check, as the host has always found it.
        const bool bReplacesInput = bInPlace || identityOf(sInput) == target.identity;
        // Lives through the parse, the check and the commit, because stagingPath() is still needed
        // after the writer is closed.
        OutputFile output(LineEnds::TEXT_MODE, i_bWorkCopy);
        const OutputRefusal eRefusal = i_bWorkCopy ? OutputRefusal::NONE : refusalOf(target, {});
        bool bWritten = false;
        if (eRefusal != OutputRefusal::NONE) {
            traceRefusal(sTarget, eRefusal);
            iResult = XML_ERR_CREATION_FICHIER_CIBLE;
            note(i_traces.szCannotWrite, sTarget);
        } else if (!io_writer.open(output, target)) {
            iResult = XML_ERR_CREATION_FICHIER_CIBLE;
            note(i_traces.szCannotWrite, sTarget);
        } else {
            int iParse = parseInto(sInput.c_str(), io_writer);
            if (iParse == 0) {
                note(i_traces.szParsed, sInput);
            } else {
                traceInt("xmlSAXUserParseFile error '%d' !", iParse);
                iResult = XML_RETOUR_NOK;
            }
            // A copy the disk did not take whole is no copy: cut after its
            // root element, it would even pass the check.
            const std::string sWritten = bInPlace ? output.stagingPath() : sTarget;
            // Closed after a failed parse too, since that partial copy may be kept. A failed close
            // then leaves XML_RETOUR_NOK as the result, but bWritten stays false and the copy is
            // not committed.
            bWritten = io_writer.close();
            if (!bWritten && iResult == XML_RETOUR_OK) {
                iResult = XML_ERR_CREATION_FICHIER_CIBLE;
                note(i_traces.szCannotWrite, sWritten);
            }
        }
        if (iResult == XML_RETOUR_OK) {
            // Read back before it is published; named as the host will find it.
            const std::string sShown = bReplacesInput ? output.stagingPath() : sTarget;
            // Reads the staged file, but reports it under the name in sShown.
            if (!isOwnCopyWellFormed(output.stagingPath().c_str(), sShown.c_str())) {
                iResult = XML_ERR_FICHIER_TRADUIT_MAL_FORME;
                note(i_traces.szCopyNotWellFormed, sShown);
            }
        }
        // For example, a parse error with a separate output gives XML_RETOUR_NOK with bWritten
        // true: the partial copy is committed and the caller still gets the error. When the copy
        // would replace its input, the same error leaves the input as it was.
        const bool bKeptAsWritten =
            !bReplacesInput && bWritten && (iResult == XML_RETOUR_NOK || iResult == XML_ERR_FICHIER_TRADUIT_MAL_FORME);
        if (iResult == XML_RETOUR_OK || bKeptAsWritten) {
            if (!output.commit()) {
                // A kept copy already carries an error; a failed commit must not hide that first
                // cause.
                if (iResult == XML_RETOUR_OK) iResult = XML_ERR_CREATION_FICHIER_CIBLE;
                note(i_traces.szCannotCommit, sTarget);
            } else if (iResult == XML_RETOUR_OK) {
                note(i_traces.szDone, sTarget);
            }
        }
    }
    const char *szShown = bInPlace ? i_szInput : i_szOutput;
    traceIntChars("Translation duration: %d ms - %s", static_cast<int>(tickCount() - iStart), szShown,
                  static_cast<int>(std::strlen(szShown)));
    return iResult;
}
