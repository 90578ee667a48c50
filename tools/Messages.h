// What the command tells its user on standard error: failures in one line
// (what failed, why, what to do, then the library's own answer), warnings
// about runs that did nothing useful, and the informative lines that
// --quiet leaves out.
#pragma once

#include <orvane/Orvane_lib.h>

#include <string>

namespace orvane::tool {

// Set once by main from the global options.
void setMessageOptions(bool quiet, bool strict);
bool quietMessages();

// Prints "orvane: " and the message on standard error; answers code.
int fail(int code, const std::string &message);

// One failure, printed on one line:
//   orvane: cannot translate in.xml: in.xml is not well-formed XML (line 3,
//   column 7: ...); correct it and run again [22824: Le Fichier ...]
struct Failure {
    std::string what;     // "cannot translate in.xml into out.xml"
    std::string why;      // the cause in plain English, with the file it is about
    std::string remedy;   // what to do, empty when there is nothing to say
    std::string library;  // the library's code and message, or which export answered 0
};
std::string formatFailure(const Failure &failure);
// Prints the failure; answers kFailed.
int printFailure(const Failure &failure);

// The code and the message of a report as the library wrote them, the
// Windows-1252 message shown in UTF-8: "22824: Le Fichier xml en entrée est mal formé."
std::string describe(const T_ErrorReport &report);
// For the exports that answer a flag: "ORVANE_DecryptProjectXMLEx answered 0".
std::string answeredZero(const char *i_szExport);

// A warning: "orvane: warning: ..." unless --quiet (which --strict
// overrides: then a warning is an error and is always shown).
void warn(const std::string &message);
int warningCount();
// The exit code of a command that ended with status: kFailed when it
// succeeded but gave warnings under --strict.
int withWarnings(int status);

// An informative line on standard output ("out.html: format 1 from x.xsl"),
// left out with --quiet.
void inform(const std::string &line);

}  // namespace orvane::tool
