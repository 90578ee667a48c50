// The trace tables of the modules' own tests: a row is a situation, the call
// that meets it and what the trace then holds. Each call runs with the
// library's trace switch on and standard error captured. Only for the tests
// that link a module of src/: the switch is g_iDebug of src/frame.
#pragma once

#include "frame/Trace.h"
#include "support/TestSupport.h"

#include <functional>
#include <string>
#include <vector>

namespace orvane::test {

struct TraceRow {
    std::string situation;
    std::function<void()> call;            // the set-up and the call, traced
    std::vector<std::string> lines;        // found in this order
    std::vector<std::string> absent = {};  // found nowhere
    bool whole = false;                    // the lines, back to back, are the whole trace
};

// What the call writes to standard error with the trace switched on.
inline std::string traceOf(const std::function<void()> &call) {
    g_iDebug = 1;
    std::string text;
    {
        StderrCapture capture;
        call();
        text = capture.text();
    }
    g_iDebug = 0;
    return text;
}

// Runs each row, after `beforeEach` when there is one, and checks its trace.
inline void expectTraceRows(const std::vector<TraceRow> &rows, const std::function<void()> &beforeEach = nullptr) {
    for (const TraceRow &row : rows) {
        SCOPED_TRACE(row.situation);
        if (beforeEach) beforeEach();
        EXPECT_TRUE(traceHolds(traceOf(row.call), row.lines, row.absent, row.whole));
    }
}

}  // namespace orvane::test
