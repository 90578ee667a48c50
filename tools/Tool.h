// The orvane command: a thin host of libOrvane_lib.so. It loads the library
// of an installation and calls its exports; it does no XML work of its own.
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

struct Tool {
    Exports api;
    std::string installDir;  // ends with '/'
    std::string language;    // --lang, empty when not given
};

using Arguments = std::vector<std::string>;

struct Command {
    const char *name;
    const char *usage;    // one line: "xpath FILE EXPR... [--separator S]"
    const char *summary;  // what it does, for the command list
    const char *help;     // the whole help text of the command
    int (*run)(Tool &tool, Arguments &arguments);
};

// Prints "orvane: " and the message on standard error; answers code.
int fail(int code, const std::string &message);
// Prints the usage error and the command's usage line; answers kUsage.
int usageError(const Command &command, const std::string &message);
// The code and the message of a report, for error lines ("22824: Le Fichier ...").
std::string describe(const T_ErrorReport &report);
// Reads a whole file, or standard input for "-"; false when it cannot be read.
bool readAll(const std::string &path, std::string &bytes);
// Takes "--name VALUE" out of arguments; false when absent, error when VALUE is missing.
bool takeOption(Arguments &arguments, const std::string &name, std::string &value, std::string &error);
bool takeFlag(Arguments &arguments, const std::string &name);
bool wantsHelp(const Arguments &arguments);

// The commands, one family a file.
extern const Command kXPathCommand;
extern const Command kDecryptCommand, kProjectFileCommand, kTranslateBufferCommand;
extern const Command kTranslateCommand, kModifyCommand;
extern const Command kConvertCommand;
extern const Command kFormatsCommand, kProjectCommand;

}  // namespace orvane::tool
