// The failures of the library's calls explained: the library answers with a
// code; the command looks at the files the call was about to say which file
// and why, in plain English.
#pragma once

#include "tools/FileChecks.h"
#include "tools/Messages.h"

#include <orvane/Orvane_lib.h>

#include <string>

namespace orvane::tool {

// How a file argument is named in messages: "standard input" (or output) for "-".
std::string shownName(const std::string &i_argument, bool i_bOutput = false);
// "in.xml is not well-formed XML (line 3, column 7: ...)", or why it cannot
// be read; empty when libxml2 reads it whole.
std::string malformedFile(const std::string &i_path, const std::string &i_shown);
// "the library does not read '/etc/passwd', which lies outside the folders
// this document may read" (an external entity, DTD or document its rules
// refuse), or "the library refuses in.xml: an element with more than 10000
// attributes": the library's message about what it refused; empty when it
// gave none.
std::string refusedReference(const std::string &i_shown);
// Why an output could not be created or came out incomplete, with what to do.
void explainOutput(Failure &io_failure, const std::string &i_path, bool i_bWritten);
// A write the library began in a folder that takes files and did not
// finish: it leaves the output as it was, so only the disk can be the cause.
void explainUnfinishedWrite(Failure &io_failure, const std::string &i_path);
// A failure of ORVANE_ParseAndTranslate (and of the translations of the
// workflow, which end with its codes), on the file it read and the one it wrote.
Failure explainTranslation(const std::string &i_what, const T_ErrorReport &i_report, const std::string &i_input,
                           const std::string &i_output, const std::string &i_shownInput);

}  // namespace orvane::tool
