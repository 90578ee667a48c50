// The library as the command drives it: loaded from the installation,
// started, its trace switched on for --trace, the language and the
// dictionaries applied with the failures explained, the catalogue built.
#pragma once

#include "tools/Tool.h"

#include <string>
#include <vector>

namespace orvane::tool {

// Loads libOrvane_lib.so of tool.installDir; prints the failure.
bool loadLibrary(Tool &tool);
// ORVANE_Init (tool.companions says whether the companions came with it).
// With --trace the trace is switched on first, so that the library's first
// lines are in it too.
void startLibrary(Tool &tool, bool i_bUsesWorkflow);
// ORVANE_InitialisationXML, from a private folder whose Orvane.ini holds
// DEBUG=1 with --trace and which has none otherwise: the library's trace
// shows with --trace only (with --verbose, as ./Orvane.ini says).
int initialiseCatalogue(Tool &tool, bool i_bValidation, T_ErrorReport &o_report);

// ORVANE_SetLanguage (with --codepage-lang) and ORVANE_SetBackupLanguages;
// an exit code, after a failure line of its own.
int applyLanguage(Tool &tool, const std::string &i_language);
// ORVANE_AddDico for every --dict, each checked first and explained when the
// library refuses it; warns about a dictionary that serves none of the
// languages. An exit code.
int addDictionaries(Tool &tool, const std::vector<std::string> &i_languages);
// The one-language setup of most commands: language, backups, dictionaries.
int applyLanguageOptions(Tool &tool);
// "no language is set: ..." when a command that translates runs without --lang.
void warnWithoutLanguage(const Tool &tool, const std::string &i_what);
// The backup languages of --backup, one by one.
std::vector<std::string> backupLanguages(const Tool &tool);

// The work folder the library uses: ORVANE_WORK_DIR (--work), else WORK_DIR
// of the installation's Orvane.ini (~/x and $XDG_CACHE_HOME/x in the user's
// own folders), else Work/ beside the library; ends with '/'.
std::string workFolder(const Tool &tool);
// The folder in it where the library keeps this process's translated
// copies ("orvane-<pid>.XXXXXX/"), ending with '/'; empty when none is made.
std::string runFolder(const Tool &tool);

}  // namespace orvane::tool
