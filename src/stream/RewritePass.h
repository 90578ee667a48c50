// The streaming rewrite of a file: the input checked, the copy written from
// the events of one SAX parse, checked, and put in place.
#pragma once

class CopyWriter;

// The trace lines of one rewrite, one for each outcome. Each is written with
// traceStr, so that a "%s" in it stands for the path named beside it; a null
// one is not written. In place, the output named is the temporary beside the
// input (the input when none could be made), and for the rename the input.
// A copy is checked before it is published: the copy named is the output,
// or the temporary when the copy would replace its input.
struct RewriteTraces {
    const char *szInputNotWellFormed;  // with the input, made absolute
    const char *szCannotWrite;         // with the output: not opened, or not written whole
    const char *szParsed;              // the whole input was read
    const char *szCopyNotWellFormed;   // with the copy as written
    const char *szCannotCommit;        // with the output: the copy cannot be put in its place
    const char *szDone;                // the copy is in place
};

// Writes the copy of i_szInput that io_writer makes to i_szOutput, or, when
// i_szOutput is null, in place of the input. A copy that would replace its
// input is written beside it and renamed over it only once it is checked.
// i_bInputChecked: the caller has just read the whole input with a parse at
// least as strict as the check (namespaces, no error, no warning), which is
// not made again. i_bWorkCopy: the output is a work copy of this process's
// run folder, made for this user only; any other output that would
// overwrite a file of the installation or a work copy is refused. Ends with
// the duration line naming the output, or in place the input as given.
// Answers a result code of frame/Report.h.
int rewriteFile(const char *i_szInput, const char *i_szOutput, bool i_bInputChecked, bool i_bWorkCopy,
                const RewriteTraces &i_traces, CopyWriter &io_writer);
