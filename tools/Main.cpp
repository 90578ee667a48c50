// orvane: the command-line host of Orvane_lib.
#include "tools/Tool.h"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace orvane::tool {
namespace {

// The commands, in the order of the help text.
const Command *const kCommands[] = {
    &kXPathCommand,  &kDecryptCommand, &kProjectFileCommand, &kTranslateBufferCommand, &kTranslateCommand,
    &kModifyCommand, &kConvertCommand, &kFormatsCommand,     &kProjectCommand,
};

const char kGlobalHelp[] = "usage: orvane [GLOBAL OPTIONS] COMMAND [ARGUMENTS]\n"
                           "\n"
                           "Runs Orvane_lib from an installation (the library, its two companions,\n"
                           "Modeles/ and Work/ in one directory).\n"
                           "\n"
                           "Global options:\n"
                           "  --install DIR        the installation to use (default: the directory of\n"
                           "                       this program, where `make install` puts it)\n"
                           "  --lang ID            set the language (ORVANE_SetLanguage)\n"
                           "  --codepage-lang L    code page language handed to ORVANE_SetLanguage\n"
                           "                       (default: the --lang value)\n"
                           "  --backup LANGS       fallback languages, comma separated\n"
                           "  --dict FILE.xlf      add an XLIFF dictionary, for the language it declares\n"
                           "                       (repeatable)\n"
                           "  --help               this text; `orvane COMMAND --help` for a command\n"
                           "\n"
                           "Exit codes: 0 success, 1 the operation failed, 2 bad usage.\n"
                           "\n"
                           "Commands:\n";

void printGlobalHelp(std::FILE *out) {
    std::fputs(kGlobalHelp, out);
    for (const Command *command : kCommands) std::fprintf(out, "  %-14s %s\n", command->name, command->summary);
}

std::string executableDirectory() {
    std::vector<char> path(4096);
    ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) return "./";
    std::string full(path.data(), static_cast<std::size_t>(length));
    return full.substr(0, full.rfind('/') + 1);
}

bool loadLibrary(Tool &tool, std::string &error) {
    std::string path = tool.installDir + "libOrvane_lib.so";
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char *why = dlerror();
        error = "cannot load " + path + (why ? std::string(": ") + why : std::string());
        return false;
    }
#define ORVANE_EXPORT(name) tool.api.name = reinterpret_cast<decltype(tool.api.name)>(dlsym(handle, "ORVANE_" #name));
#include <orvane/Orvane_exports.inc>
#undef ORVANE_EXPORT
    // The handle stays open until the process ends, like a host's.
    return true;
}

struct Globals {
    std::string install, language, codePageLanguage, backup;
    std::vector<std::string> dictionaries;
};

// Applies the language options through the exports, before the command.
int applyGlobals(Tool &tool, const Globals &globals) {
    int started = tool.api.Init ? tool.api.Init() : 0;
    bool wantsTranslation = !globals.language.empty() || !globals.backup.empty() || !globals.dictionaries.empty();
    if (!wantsTranslation) return kOk;
    if (!started) return fail(kFailed, "the translation companions could not be loaded from " + tool.installDir);
    if (globals.language.empty()) return fail(kUsage, "--backup and --dict need --lang");
    T_ErrorReport report{};
    std::string codePageLanguage = globals.codePageLanguage.empty() ? globals.language : globals.codePageLanguage;
    if (!tool.api.SetLanguage(codePageLanguage.c_str(), globals.language.c_str(), 0, &report))
        return fail(kFailed, "cannot set the language " + globals.language + ": " + describe(report));
    if (!globals.backup.empty() && !tool.api.SetBackupLanguages(globals.backup.c_str(), &report))
        return fail(kFailed, "cannot set the backup languages: " + describe(report));
    for (const std::string &dictionary : globals.dictionaries) {
        std::size_t slash = dictionary.rfind('/');
        // "/x.xlf" lies in "/", not in the current directory.
        std::string root = slash == std::string::npos ? "." : slash == 0 ? "/" : dictionary.substr(0, slash);
        std::string file = slash == std::string::npos ? dictionary : dictionary.substr(slash + 1);
        std::size_t dot = file.rfind('.');
        std::string name = dot == std::string::npos ? file : file.substr(0, dot);
        std::string extension = dot == std::string::npos ? std::string() : file.substr(dot + 1);
        // No language: each dictionary counts for the target language it
        // declares (a file that declares none, for --lang), so that the
        // dictionaries of the --backup languages can be given too.
        if (!tool.api.AddDico(root.c_str(), name.c_str(), extension.c_str(), "", &report))
            return fail(kFailed, "cannot add the dictionary " + dictionary + ": " + describe(report));
    }
    return kOk;
}

}  // namespace

int fail(int code, const std::string &message) {
    std::fprintf(stderr, "orvane: %s\n", message.c_str());
    return code;
}

int usageError(const Command &command, const std::string &message) {
    std::fprintf(stderr, "orvane %s: %s\nusage: orvane %s\n", command.name, message.c_str(), command.usage);
    return kUsage;
}

std::string describe(const T_ErrorReport &report) {
    // The messages are Windows-1252; show them as UTF-8 on the terminal.
    std::string text;
    for (const char *p = report.m_szMessage; *p != '\0' && p < report.m_szMessage + sizeof report.m_szMessage; ++p) {
        auto c = static_cast<unsigned char>(*p);
        if (c == 0x92) text += "\xE2\x80\x99";
        else if (c >= 0x80) {
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else text += static_cast<char>(c);
    }
    return std::to_string(report.m_iCode) + (text.empty() ? std::string() : ": " + text);
}

bool readAll(const std::string &path, std::string &bytes) {
    if (path == "-") {
        bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    bytes = all.str();
    return true;
}

bool takeOption(Arguments &arguments, const std::string &name, std::string &value, std::string &error) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] != name) continue;
        if (i + 1 >= arguments.size()) {
            error = name + " needs a value";
            return false;
        }
        value = arguments[i + 1];
        arguments.erase(arguments.begin() + static_cast<long>(i), arguments.begin() + static_cast<long>(i) + 2);
        return true;
    }
    return false;
}

bool takeFlag(Arguments &arguments, const std::string &name) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == name) {
            arguments.erase(arguments.begin() + static_cast<long>(i));
            return true;
        }
    }
    return false;
}

bool wantsHelp(const Arguments &arguments) {
    for (const std::string &argument : arguments)
        if (argument == "--help" || argument == "-h") return true;
    return false;
}

}  // namespace orvane::tool

int main(int argc, char **argv) {
    using namespace orvane::tool;
    Globals globals;
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "-", 1) == 0; ++i) {
        std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            printGlobalHelp(stdout);
            return kOk;
        }
        std::string *target = nullptr;
        if (option == "--install") target = &globals.install;
        else if (option == "--lang") target = &globals.language;
        else if (option == "--codepage-lang") target = &globals.codePageLanguage;
        else if (option == "--backup") target = &globals.backup;
        else if (option == "--dict") {
            if (i + 1 >= argc) return fail(kUsage, "--dict needs a file");
            globals.dictionaries.emplace_back(argv[++i]);
            continue;
        } else {
            std::fprintf(stderr, "orvane: unknown option %s\n", option.c_str());
            printGlobalHelp(stderr);
            return kUsage;
        }
        if (i + 1 >= argc) return fail(kUsage, option + " needs a value");
        *target = argv[++i];
    }
    if (i >= argc) {
        printGlobalHelp(stderr);
        return kUsage;
    }
    const Command *command = nullptr;
    for (const Command *candidate : kCommands)
        if (std::strcmp(candidate->name, argv[i]) == 0) command = candidate;
    if (command == nullptr) {
        std::fprintf(stderr, "orvane: unknown command %s\n", argv[i]);
        printGlobalHelp(stderr);
        return kUsage;
    }
    Arguments arguments(argv + i + 1, argv + argc);
    if (wantsHelp(arguments)) {
        std::fputs(command->help, stdout);
        return kOk;
    }
    Tool tool;
    tool.installDir = globals.install.empty() ? executableDirectory() : globals.install;
    if (tool.installDir.back() != '/') tool.installDir += '/';
    tool.language = globals.language;
    std::string error;
    if (!loadLibrary(tool, error)) return fail(kFailed, error);
    int started = applyGlobals(tool, globals);
    if (started != kOk) return started;
    return command->run(tool, arguments);
}
