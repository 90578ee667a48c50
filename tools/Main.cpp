// orvane: the command-line host of Orvane_lib.
#include "tools/Library.h"
#include "tools/Messages.h"
#include "tools/Tool.h"
#include "tools/XmlFiles.h"

#include <libxml/xmlversion.h>
#include <libxslt/xsltconfig.h>
#include <xmlsec/version.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace orvane::tool {
namespace {

// The commands, in the order of the help text.
const Command *const kCommands[] = {
    &kFormatsCommand, &kProjectCommand,     &kBatchMergeCommand, &kTranslateCommand, &kTranslateBufferCommand,
    &kExtractCommand, &kCheckCommand,       &kXPathCommand,      &kModifyCommand,    &kDecryptCommand,
    &kEncryptCommand, &kProjectFileCommand, &kConvertCommand,
};

// Ends with the "Commands:" heading because printGlobalHelp() writes the list of commands right
// after it.
const char kGlobalHelp[] = "usage: orvane [GLOBAL OPTIONS] COMMAND [ARGUMENTS]\n"
                           "       orvane --version\n"
                           "\n"
                           "Runs Orvane_lib from an installation (the library, its two companions,\n"
                           "Modeles/ and Work/ in one directory). Global options may come before or\n"
                           "after the command.\n"
                           "\n"
                           "Global options:\n"
                           "  --install DIR        the installation to use (default: the directory of\n"
                           "                       this program, where `make install` puts it)\n"
                           "  --work DIR           the library's work folder, where each run keeps its\n"
                           "                       translated copies (sets ORVANE_WORK_DIR; default:\n"
                           "                       WORK_DIR of the installation's Orvane.ini, else Work/)\n"
                           "  --lang ID            the language (ORVANE_SetLanguage); project and check\n"
                           "                       take several\n"
                           "  --codepage-lang L    code page language handed to ORVANE_SetLanguage\n"
                           "                       (default: the --lang value)\n"
                           "  --backup LANGS       fallback languages, separated by commas\n"
                           "  --dict FILE.xlf      add an XLIFF dictionary, for the language it declares\n"
                           "                       (repeatable); a de-DE dictionary serves --lang de\n"
                           "  --verbose            also show libxml2's and the library's own messages\n"
                           "  --quiet              print nothing but errors\n"
                           "  --trace              the library's debug trace on standard error, with no\n"
                           "                       Orvane.ini needed in the current folder\n"
                           "  --strict             a warning is an error: exit 1\n"
                           "  --version            the version of orvane and of its libraries\n"
                           "  --help               this text; `orvane COMMAND --help` for a command\n"
                           "\n"
                           "A file argument may be - for standard input or standard output.\n"
                           "Exit codes: 0 success, 1 the operation failed (or warned, with --strict),\n"
                           "2 bad usage.\n"
                           "\n"
                           "Commands:\n";

// The caller picks the stream: standard output when help was asked for, standard error after a
// usage error. The list comes from kCommands, so a command added there shows up here by itself;
// version is no Command and has its own line, spaced by hand to the same column.
void printGlobalHelp(std::FILE *out) {
    std::fputs(kGlobalHelp, out);
    for (const Command *command : kCommands) std::fprintf(out, "  %-17s %s\n", command->name, command->summary);
    std::fputs("  version           the version (as --version)\n", out);
}

// The library versions are macros of the headers this program was built with, not questions put to
// the loaded libraries.
int printVersion() {
    std::printf("orvane %s\nlibxml2 %s, libxslt %s, xmlsec %s\n", ORVANE_VERSION_STRING, LIBXML_DOTTED_VERSION,
                LIBXSLT_DOTTED_VERSION, XMLSEC_VERSION);
    // Standard output is buffered, so a full disk may show only at the flush; its result therefore
    // decides the exit code.
    return std::fflush(stdout) == 0 ? kOk : kFailed;
}

// The folder of the running program, its final slash kept: /opt/orvane/orvane gives /opt/orvane/.
// It serves as the installation when --install is absent.
std::string executableDirectory() {
    std::vector<char> path(4096);
    ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) return "./";
    // readlink() writes no terminator, so the string is built from the length it returns.
    std::string full(path.data(), static_cast<std::size_t>(length));
    return full.substr(0, full.rfind('/') + 1);
}

std::string currentDirectory() {
    std::vector<char> path(4096);
    if (getcwd(path.data(), path.size()) == nullptr) return ".";
    return path.data();
}

const Command *findCommand(const std::string &name) {
    for (const Command *command : kCommands)
        if (name == command->name) return command;
    // The batch worker can be run by name but is not in kCommands, which keeps it out of the help
    // text.
    if (name == kBatchWorkerCommand.name) return &kBatchWorkerCommand;
    return nullptr;
}

// What the command line asks, the global options taken out wherever they are.
struct CommandLine {
    Settings settings;
    // Null until the command word is met. From then on parse() passes the words that are not
    // global options to the command.
    const Command *command = nullptr;
    Arguments arguments;
    // Set by a help word before the command; a --help after it goes into arguments instead.
    bool help = false;
    // Also set only before the command, and without effect when a command follows.
    bool version = false;
};

// An exit code when the command line ends the run (help, an error), else -1.
int parse(int argc, char **argv, CommandLine &o_line) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // An option with a single value overwrites, so the last one wins; --lang and --dict
        // collect: --lang fr --lang de keeps both, in that order.
        std::string *value = nullptr;
        std::vector<std::string> *values = nullptr;
        Settings &settings = o_line.settings;
        if (argument == "--install") value = &settings.install;
        else if (argument == "--work") value = &settings.work;
        else if (argument == "--codepage-lang") value = &settings.codePageLanguage;
        else if (argument == "--backup") value = &settings.backup;
        else if (argument == "--lang") values = &settings.languages;
        else if (argument == "--dict") values = &settings.dictionaries;
        // The next word is taken as the value whatever it looks like, and ++i steps over it so
        // that it is not read again as an option or a command. Global options are tested before
        // the command is looked at, so no command can have an option of its own with one of these
        // names.
        if (value != nullptr || values != nullptr) {
            if (i + 1 >= argc) return fail(kUsage, argument + " needs a value");
            if (value != nullptr) *value = argv[++i];
            else values->emplace_back(argv[++i]);
            continue;
        }
        bool *flag = argument == "--verbose"  ? &settings.verbose
                     : argument == "--quiet"  ? &settings.quiet
                     : argument == "--trace"  ? &settings.trace
                     : argument == "--strict" ? &settings.strict
                                              : nullptr;
        if (flag != nullptr) {
            *flag = true;
            continue;
        }
        if (o_line.command != nullptr) {
            // Anything else after the command is the command's; its own
            // --version V (formats, project) included.
            o_line.arguments.push_back(argument);
            continue;
        }
        // The loop goes on after help or version, as a command may still follow.
        if (argument == "--help" || argument == "-h" || argument == "help") {
            o_line.help = true;
        } else if (argument == "--version" || argument == "version") {
            // The size test leaves a lone "-" out of the options: it is looked up as a command,
            // and refused as an unknown one.
            o_line.version = true;
        } else if (argument.size() > 1 && argument[0] == '-') {
            std::fprintf(stderr, "orvane: unknown option %s\n", argument.c_str());
            printGlobalHelp(stderr);
            return kUsage;
        } else if ((o_line.command = findCommand(argument)) == nullptr) {
            std::fprintf(stderr, "orvane: unknown command %s\n", argument.c_str());
            printGlobalHelp(stderr);
            return kUsage;
        }
    }
    // "orvane help formats" thus acts like "orvane formats --help": run() finds the word in the
    // arguments and prints the command's own help.
    if (o_line.help && o_line.command != nullptr) o_line.arguments.push_back("--help");
    // No exit code is negative, so run() can tell "go on" from a finished run by the sign.
    return -1;
}

// Goes from the cheap to the costly: command line, help and version, then message settings, paths
// and environment, then the library, the language and at last the command. Each step relies on
// those before it, so a new one has to go after what it needs.
int run(int argc, char **argv) {
    CommandLine line;
    int ended = parse(argc, argv, line);
    if (ended >= 0) return ended;
    // Tested before the help, so --help and --version together, without a command, print the
    // version.
    if (line.version && line.command == nullptr) return printVersion();
    if (line.command == nullptr) {
        printGlobalHelp(line.help ? stdout : stderr);
        // The same text either way, but a line without a command is a usage error: exit code 2
        // unless help was asked for.
        return line.help ? kOk : kUsage;
    }
    const Command &command = *line.command;
    // Comes before the library is loaded, so that the help of a command can be read without a
    // working installation.
    if (wantsHelp(line.arguments)) {
        std::fputs(command.help, stdout);
        return kOk;
    }
    // Set before the library starts, since starting it can already warn, for instance when the
    // trace cannot be switched on.
    setMessageOptions(line.settings.quiet, line.settings.strict);
    catchLibraryMessages(line.settings.verbose);
    // Commands without kManagesLanguages work with tool.language, which holds one language; a
    // second --lang is refused rather than dropped.
    if (line.settings.languages.size() > 1 && !(command.needs & kManagesLanguages))
        return usageError(command, "takes one --lang");

    Tool tool;
    tool.settings = line.settings;
    tool.installDir = tool.settings.install.empty() ? executableDirectory() : tool.settings.install;
    // File names are joined straight onto installDir, here and in Library.cpp, so it must end with
    // a slash: /opt/orvane becomes /opt/orvane/, and then /opt/orvane/libOrvane_lib.so.
    if (tool.installDir.back() != '/') tool.installDir += '/';
    if (!tool.settings.languages.empty()) tool.language = tool.settings.languages.front();
    // Read by the library at each use of its work folder; absolute, because
    // the catalogue is built from another current folder.
    if (!tool.settings.work.empty()) {
        // Must be done before startLibrary(), which under --trace picks a private work folder for
        // some commands when ORVANE_WORK_DIR is not set.
        std::string work = tool.settings.work;
        if (work[0] != '/') work = currentDirectory() + "/" + work;
        ::setenv("ORVANE_WORK_DIR", work.c_str(), 1);
    }
    if (command.needs & kNeedsLibrary) {
        // loadLibrary() has printed its failure already, so only the exit code is left to give.
        if (!loadLibrary(tool)) return kFailed;
        startLibrary(tool, (command.needs & kUsesWorkflow) != 0);
    }
    // After startLibrary(), because setting a language counts on the translation companions that
    // ORVANE_Init loads.
    if (command.needs & kNeedsLanguage) {
        int status = applyLanguageOptions(tool);
        if (status != kOk) return status;
    }
    // Only the command's own exit code goes through withWarnings(); the earlier returns leave
    // without it.
    return withWarnings(command.run(tool, line.arguments));
}

}  // namespace
}  // namespace orvane::tool

// Sets up the process before any output or command runs, then turns an exception that nobody
// caught into a failure line and an exit code.
int main(int argc, char **argv) {
    // A file size limit then fails the write, which the command reports,
    // instead of ending the process without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    // Standard output buffered as glibc would (by lines on a terminal), in a
    // buffer of the program's own: glibc would take it from the heap at the
    // first line, merging first the blocks of every tree freed before.
    static char s_outputBuffer[BUFSIZ];
    // Has to come before the first output. The buffer is static because standard output is still
    // flushed after main() has returned, when a local array would be gone.
    std::setvbuf(stdout, s_outputBuffer, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, sizeof s_outputBuffer);
    try {
        return orvane::tool::run(argc, argv);
    } catch (const std::exception &error) {
        // Running out of memory, for example, ends here as std::bad_alloc and gives exit code 1
        // with its message.
        return orvane::tool::fail(orvane::tool::kFailed, std::string("unexpected failure: ") + error.what());
    }
}
