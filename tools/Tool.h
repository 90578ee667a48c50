// The orvane command: a host of libOrvane_lib.so. It loads the library of an
// installation and calls its exports; with libxml2, libxslt and xmlsec of
// its own it does what the library does not: diagnostics with line and
// column, the extraction and check of translation codes, encryption.
#pragma once

#include <orvane/Orvane_lib.h>

#include <string>
#include <vector>

namespace orvane::tool {

// Exit codes.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

struct Exports {
#define ORVANE_EXPORT(name) decltype(&ORVANE_##name) name = nullptr;
#include <orvane/Orvane_exports.inc>
#undef ORVANE_EXPORT
};

// What the global options ask, wherever they stood on the command line.
struct Settings {
    std::string install;                    // --install, empty for the command's own directory
    std::string work;                       // --work, the library's work folder (ORVANE_WORK_DIR)
    std::vector<std::string> languages;     // --lang, in the order given
    std::string codePageLanguage;           // --codepage-lang
    std::string backup;                     // --backup
    std::vector<std::string> dictionaries;  // --dict, as given
    bool verbose = false;                   // libxml2's and the library's own lines on standard error
    bool quiet = false;                     // nothing but errors
    bool trace = false;                     // the library's debug trace
    bool strict = false;                    // warnings fail the command
};

struct Tool {
    Exports api;
    std::string installDir;  // ends with '/'
    Settings settings;
    std::string language;     // the language of a one-language command: the --lang value, empty when not given
    bool companions = false;  // ORVANE_Init loaded the translation companions
};

using Arguments = std::vector<std::string>;

// What a command needs from main before it runs.
enum CommandNeeds : unsigned {
    kNeedsNothing = 0,
    kNeedsLibrary = 1,      // the library loaded and started (ORVANE_Init)
    kNeedsLanguage = 2,     // the one --lang, --backup and --dict applied before the command
    kManagesLanguages = 4,  // several --lang allowed; the command applies them itself
    kUsesWorkflow = 8,      // the catalogue and the work folder (ORVANE_InitialisationXML)
};

struct Command {
    const char *name;
    const char *usage;    // one line: "xpath FILE EXPR... [--separator S]"
    const char *summary;  // what it does, for the command list
    const char *help;     // the whole help text of the command
    int (*run)(Tool &tool, Arguments &arguments);
    unsigned needs;
};

// Prints the usage error and the command's usage line; answers kUsage.
int usageError(const Command &command, const std::string &message);
// Reads a whole file, or standard input for "-"; false when it cannot be read.
bool readAll(const std::string &path, std::string &bytes);
// Takes "--name VALUE" out of arguments; false when absent, error when VALUE is missing.
bool takeOption(Arguments &arguments, const std::string &name, std::string &value, std::string &error);
// Takes every "--name VALUE" out of arguments, in order.
bool takeOptions(Arguments &arguments, const std::string &name, std::vector<std::string> &values, std::string &error);
bool takeFlag(Arguments &arguments, const std::string &name);
bool wantsHelp(const Arguments &arguments);
// The first argument that looks like an option ("-x", "--x"; "-" alone is a file), or null.
const std::string *strayOption(const Arguments &arguments);

// The commands, one family a file.
extern const Command kXPathCommand;
extern const Command kDecryptCommand, kEncryptCommand, kProjectFileCommand, kTranslateBufferCommand;
extern const Command kTranslateCommand, kModifyCommand;
extern const Command kConvertCommand;
extern const Command kFormatsCommand, kProjectCommand, kBatchMergeCommand;
extern const Command kExtractCommand, kCheckCommand;
extern const Command kBatchWorkerCommand;

}  // namespace orvane::tool
