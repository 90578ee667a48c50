#include "tools/Library.h"

#include "tools/Diagnosis.h"
#include "tools/Dictionary.h"
#include "tools/FileChecks.h"
#include "tools/Messages.h"
#include "tools/Scratch.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <strings.h>

namespace orvane::tool {
namespace {

std::string trimmed(const std::string &i_text) {
    std::size_t start = i_text.find_first_not_of(" \t\r");
    if (start == std::string::npos) return std::string();
    return i_text.substr(start, i_text.find_last_not_of(" \t\r") - start + 1);
}

// A value of the installation's ini, read by the rules the library reads
// it with: names without regard to case, blanks around them ignored, the
// first match wins.
std::string iniValue(const std::string &i_file, const char *i_szSection, const char *i_szKey) {
    std::ifstream in(i_file);
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        std::string text = trimmed(line);
        if (text.empty() || text[0] == ';') continue;
        if (text[0] == '[') {
            std::size_t end = text.find(']');
            inSection =
                end != std::string::npos && strcasecmp(trimmed(text.substr(1, end - 1)).c_str(), i_szSection) == 0;
            continue;
        }
        std::size_t equal = text.find('=');
        if (inSection && equal != std::string::npos && strcasecmp(trimmed(text.substr(0, equal)).c_str(), i_szKey) == 0)
            return trimmed(text.substr(equal + 1));
    }
    return std::string();
}

// The library reads its trace switch, DEBUG, from ./Orvane.ini when the
// catalogue is built: that build runs from the private folder, which holds
// an Orvane.ini with DEBUG=1 for --trace and none otherwise, so that the
// trace shows with --trace only (or, with --verbose, as the current
// folder's Orvane.ini says).
bool catalogueFolder(const Tool &tool, std::string &o_folder) {
    std::string ini, error;
    if (!Scratch::instance().file("Orvane.ini", ini, error) ||
        (tool.settings.trace && !writeWholeFile(ini, "[GENERAL]\nDEBUG=1\n", error))) {
        if (tool.settings.trace) warn("the trace cannot be switched on: " + error);
        return false;
    }
    o_folder = Scratch::instance().folder();
    return true;
}

// The home folder as the library finds it: HOME when it is absolute, else
// the user database.
std::string homeFolder() {
    const char *home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return home;
    const passwd *entry = ::getpwuid(::getuid());
    return entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/' ? entry->pw_dir : std::string();
}

// A WORK_DIR of the user's own, "~/x" or "$XDG_CACHE_HOME/x", as the library
// reads it; the value itself otherwise, and empty when there is no home.
std::string userFolder(const std::string &i_value) {
    std::string base, rest;
    if (i_value.compare(0, 2, "~/") == 0) {
        rest = i_value.substr(2);
        base = homeFolder();
    } else if (i_value.compare(0, 16, "$XDG_CACHE_HOME/") == 0) {
        rest = i_value.substr(16);
        const char *cache = std::getenv("XDG_CACHE_HOME");
        if (cache != nullptr && cache[0] == '/') base = cache;
        else if (!(base = homeFolder()).empty()) base += "/.cache";
    } else {
        return i_value;
    }
    if (base.empty()) return std::string();
    return base + (base.back() == '/' ? "" : "/") + rest;
}

}  // namespace

bool loadLibrary(Tool &tool) {
    const std::string path = tool.installDir + "libOrvane_lib.so";
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char *why = dlerror();
        printFailure({"cannot load the library " + path, why != nullptr ? why : "dlopen failed",
                      "give the installation folder with --install DIR", ""});
        return false;
    }
#define ORVANE_EXPORT(name) tool.api.name = reinterpret_cast<decltype(tool.api.name)>(dlsym(handle, "ORVANE_" #name));
#include <orvane/Orvane_exports.inc>
#undef ORVANE_EXPORT
    // The handle stays open until the process ends, like a host's.
    return true;
}

void startLibrary(Tool &tool, bool i_bUsesWorkflow) {
    if (tool.settings.trace) {
        // A command outside the workflow would otherwise empty the
        // installation's Work/ of other runs' copies by building the
        // catalogue only to switch the trace on.
        std::string folder;
        if (!i_bUsesWorkflow && std::getenv("ORVANE_WORK_DIR") == nullptr && catalogueFolder(tool, folder)) {
            const std::string work = folder + "/Work";
            if (::mkdir(work.c_str(), 0700) == 0) ::setenv("ORVANE_WORK_DIR", work.c_str(), 1);
        }
        T_ErrorReport ignored{};
        initialiseCatalogue(tool, false, ignored);
    }
    tool.companions = tool.api.Init() == 1;
}

int initialiseCatalogue(Tool &tool, bool i_bValidation, T_ErrorReport &o_report) {
    const unsigned char validation = i_bValidation ? 1 : 0;
    std::string folder;
    if ((tool.settings.verbose && !tool.settings.trace) || !catalogueFolder(tool, folder))
        return tool.api.InitialisationXML(validation, &o_report);
    // Only this call runs from the private folder: the paths of the command
    // line keep their meaning for every other call.
    int here = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (here < 0 || ::chdir(folder.c_str()) != 0) {
        if (here >= 0) ::close(here);
        if (tool.settings.trace)
            warn("the trace cannot be switched on: the current folder cannot be left and found again");
        return tool.api.InitialisationXML(validation, &o_report);
    }
    int answer = tool.api.InitialisationXML(validation, &o_report);
    if (::fchdir(here) != 0) answer = 0;
    ::close(here);
    return answer;
}

int applyLanguage(Tool &tool, const std::string &i_language) {
    T_ErrorReport report{};
    const std::string codePage = tool.settings.codePageLanguage.empty() ? i_language : tool.settings.codePageLanguage;
    if (!tool.api.SetLanguage(codePage.c_str(), i_language.c_str(), 0, &report)) {
        if (tool.companions) return printFailure({"cannot set the language " + i_language, "", "", describe(report)});
        return printFailure({"cannot set the language " + i_language,
                             "the translation companions (lexiconLib.so, CharsetBridge.so) could not be loaded by "
                             "ORVANE_Init",
                             "check that they are in " + tool.installDir + " or where its Orvane.ini names them",
                             describe(report)});
    }
    if (!tool.settings.backup.empty() && !tool.api.SetBackupLanguages(tool.settings.backup.c_str(), &report))
        return printFailure({"cannot set the backup languages " + tool.settings.backup, "", "", describe(report)});
    return kOk;
}

std::vector<std::string> backupLanguages(const Tool &tool) {
    std::vector<std::string> languages;
    std::string current;
    for (char c : tool.settings.backup + ",") {
        if (c == ',' || c == ';' || c == ' ' || c == '\t') {
            if (!current.empty()) languages.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    return languages;
}

int addDictionaries(Tool &tool, const std::vector<std::string> &i_languages) {
    std::vector<std::string> served = i_languages;
    for (const std::string &backup : backupLanguages(tool)) served.push_back(backup);
    for (std::string &argument : tool.settings.dictionaries) {
        const std::string shown = shownName(argument);
        const std::string what = "cannot add the dictionary " + shown;
        std::string dictionary, error;
        if (!inputPath(argument, ".xlf", dictionary, error)) return printFailure({what, error, "", ""});
        // Standard input is read once: the copy stands for it from now on.
        argument = dictionary;
        std::string unreadable = unreadableFile(dictionary);
        if (!unreadable.empty()) return printFailure({what, unreadable, "check the --dict path", ""});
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
        T_ErrorReport report{};
        if (!tool.api.AddDico(root.c_str(), name.c_str(), extension.c_str(), "", &report)) {
            Dictionary unused;
            std::string why;
            readDictionary(dictionary, unused, why, shown);
            return printFailure({what, why, why.empty() ? "" : "correct the file", describe(report)});
        }
        std::vector<std::string> declared = declaredLanguages(dictionary);
        bool serves = declared.empty();
        for (const std::string &language : declared)
            for (const std::string &wanted : served) serves = serves || servesLanguage(language, wanted);
        if (!serves) {
            std::string list;
            for (const std::string &language : declared) list += (list.empty() ? "" : ", ") + language;
            std::string wanted;
            for (const std::string &language : served) wanted += (wanted.empty() ? "" : ", ") + language;
            warn("the dictionary " + shown + " is for " + list + ", which is " +
                 (served.empty() ? std::string("no language set (--lang)")
                                 : "neither the language nor a backup language (" + wanted + ")") +
                 ": none of its units is used");
        }
    }
    return kOk;
}

int applyLanguageOptions(Tool &tool) {
    if (tool.language.empty()) {
        if (!tool.settings.backup.empty() || !tool.settings.dictionaries.empty())
            return fail(kUsage, "--backup and --dict need --lang");
        return kOk;
    }
    int status = applyLanguage(tool, tool.language);
    if (status != kOk) return status;
    return addDictionaries(tool, {tool.language});
}

void warnWithoutLanguage(const Tool &tool, const std::string &i_what) {
    if (tool.language.empty())
        warn("no language is set: " + i_what + " keeps every translation code as it is; give --lang ID");
}

std::string runFolder(const Tool &tool) {
    const std::string work = workFolder(tool);
    const std::string prefix = "orvane-" + std::to_string(::getpid()) + ".";
    std::error_code ignored;
    for (const auto &entry : std::filesystem::directory_iterator(work, ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0 && entry.is_directory(ignored)) return work + name + "/";
    }
    return std::string();
}

std::string workFolder(const Tool &tool) {
    std::string folder;
    if (const char *fromEnvironment = std::getenv("ORVANE_WORK_DIR")) folder = fromEnvironment;
    if (folder.empty()) {
        folder = userFolder(iniValue(tool.installDir + "Orvane.ini", "GENERAL", "WORK_DIR"));
        if (folder.compare(0, 2, "./") == 0) folder = tool.installDir + folder.substr(2);
        else if (folder.compare(0, 3, "../") == 0) folder = tool.installDir + folder;
    }
    if (folder.empty()) return tool.installDir + "Work/";
    if (folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace orvane::tool
