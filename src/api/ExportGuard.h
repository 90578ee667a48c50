// What every export goes through first: the library's one lock, then the
// one catch-all. The process-wide objects (the translator and its buffer,
// the workflow, the held XPath file and its compiled expressions, libxml2's
// error handlers, the companions' state) serve one call at a time,
// whichever thread makes it; nothing thrown inside the library reaches the
// host, the unexpected becomes a failure answer and a trace line.
#pragma once

#include "frame/Report.h"
#include "frame/Trace.h"

#include <exception>
#include <mutex>
#include <new>

namespace orvane {

// Recursive: an export may call another (ORVANE_FileModifications calls
// ORVANE_FileModificationsEx).
std::recursive_mutex &exportLock();

// Runs body under the lock and answers its result, or `failure` when it throws.
template <typename Result, typename Body>
Result guardExport(const char *i_szExport, Result failure, Body &&body) noexcept {
    try {
        std::lock_guard<std::recursive_mutex> held(exportLock());
        try {
            return body();
        } catch (const std::bad_alloc &) {
            traceStr("%s: out of memory\n", i_szExport);
        } catch (...) {
            traceStr("%s: unexpected failure\n", i_szExport);
        }
    } catch (...) {
        // The lock itself failed (the system refused it): the call fails.
    }
    return failure;
}

// For the exports of the report convention: when body throws, the record
// receives XML_RETOUR_NOK and the answer is 0.
template <typename Body>
int guardReport(const char *i_szExport, T_ErrorReport *o_pRapport, Body &&body) noexcept {
    bool bThrew = true;
    int iAnswer = guardExport(i_szExport, 0, [&] {
        int iResult = body();
        bThrew = false;
        return iResult;
    });
    if (bThrew) reportResult(o_pRapport, XML_RETOUR_NOK);
    return iAnswer;
}

}  // namespace orvane
