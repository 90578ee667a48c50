// The one catch-all of every export: nothing thrown inside the library
// reaches the host; the unexpected becomes a failure answer and a trace line.
#pragma once

#include "frame/Report.h"
#include "frame/Trace.h"

#include <exception>
#include <new>

namespace orvane {

// Runs body and answers its result, or `failure` when it throws.
template <typename Result, typename Body>
Result guardExport(const char *i_szExport, Result failure, Body &&body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc &) {
        traceStr("%s: out of memory\n", i_szExport);
    } catch (...) {
        traceStr("%s: unexpected failure\n", i_szExport);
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
