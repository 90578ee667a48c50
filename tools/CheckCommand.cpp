// orvane check: what a project's translation lacks. For each language, the
// codes of its data files and templates that the library leaves without a
// translation (after the backup languages); the units of its dictionaries
// that nothing uses; the files and dictionaries that do not parse.
#include "tools/CodeScan.h"
#include "tools/Diagnosis.h"
#include "tools/Dictionary.h"
#include "tools/Json.h"
#include "tools/Library.h"
#include "tools/Messages.h"
#include "tools/Scratch.h"
#include "tools/Tool.h"
#include "tools/Untranslated.h"

#include <map>
#include <set>

namespace orvane::tool {
namespace {

using ByCode = std::map<std::string, std::set<std::string>, bool (*)(const std::string &, const std::string &)>;

// The JSON report prints both fields, the text report only why, so a reason stored here has to
// make sense without file beside it.
struct Problem {
    std::string file;
    std::string why;
};

// A dictionary given to the check, kept even when it fails. One that cannot be read has its
// content.path emptied and is never offered to the library; unused and servesNone are worked out
// only once loaded is true.
struct CheckedDictionary {
    std::string shown;
    Dictionary content;
    bool loaded = false;
    std::vector<std::string> unused;
    bool servesNone = false;
};

// The result for one language. runCheck adds one per language checked, even when codes is empty,
// so that the text report can say that every code has a translation.
struct Missing {
    std::string language;
    ByCode codes{naturalLess};  // id, and where it is used
};

// files counts the data files and templates, not the dictionaries, and includes those that do not
// parse. codes gathers every id found in them with its places; being a set, the same place is kept
// once.
struct Report {
    std::size_t files = 0;
    ByCode codes{naturalLess};
    std::vector<Missing> missing;
    std::vector<CheckedDictionary> dictionaries;
    std::vector<Problem> problems;
};

// Joins the first i_shown items in set order and counts the rest: five items with i_shown 3 give
// "a, b, c and 2 more".
std::string joined(const std::set<std::string> &i_items, std::size_t i_shown) {
    std::string text;
    std::size_t count = 0;
    for (const std::string &item : i_items) {
        // count is the number of items already written. The test is true only when one more item
        // exists, so exactly i_shown items get no suffix.
        if (count++ == i_shown) {
            text += " and " + std::to_string(i_items.size() - i_shown) + " more";
            break;
        }
        text += (text.empty() ? "" : ", ") + item;
    }
    return text;
}

// The report for a reader. The outcome of the check is not written here: it shows only in the exit
// code, whereas the JSON form carries it as "ok".
std::string text(const Report &report) {
    std::string out = std::to_string(report.codes.size()) + (report.codes.size() == 1 ? " code" : " codes") + " in " +
                      std::to_string(report.files) + (report.files == 1 ? " file\n" : " files\n");
    for (const Missing &language : report.missing) {
        if (language.codes.empty()) {
            out += language.language + ": every code has a translation\n";
            continue;
        }
        out += language.language + ": " + std::to_string(language.codes.size()) +
               (language.codes.size() == 1 ? " code has" : " codes have") + " no translation\n";
        for (const auto &code : language.codes) out += "  " + code.first + "  " + joined(code.second, 3) + "\n";
    }
    for (const CheckedDictionary &dictionary : report.dictionaries) {
        // A dictionary that was not read or was refused has its line among the problems below, and
        // its unused list was never computed.
        if (!dictionary.loaded) continue;
        if (dictionary.servesNone)
            out += dictionary.shown + ": serves none of the languages checked (it is for " +
                   (dictionary.content.languages.empty() ? std::string("no language")
                                                         : dictionary.content.languages.front()) +
                   ")\n";
        if (!dictionary.unused.empty()) {
            std::set<std::string> unused(dictionary.unused.begin(), dictionary.unused.end());
            out += dictionary.shown + ": " + std::to_string(unused.size()) +
                   (unused.size() == 1 ? " unit that nothing uses: " : " units that nothing uses: ") +
                   firstIds(dictionary.unused, 10) + "\n";
        }
    }
    // A reason names its file already.
    for (const Problem &problem : report.problems) out += problem.why + "\n";
    return out;
}

// ok is passed in because it depends on --strict, which the report does not hold.
std::string json(const Report &report, bool ok) {
    auto locations = [](const ByCode &codes) {
        std::string text = "[";
        bool first = true;
        for (const auto &code : codes) {
            // The std::string around the separator is needed: two string literals cannot be added
            // with +.
            text += std::string(first ? "" : ",") + "{\"code\":" + jsonString(code.first) +
                    ",\"locations\":" + jsonStrings(std::vector<std::string>(code.second.begin(), code.second.end())) +
                    "}";
            first = false;
        }
        return text + "]";
    };
    std::string out = "{\"ok\":" + std::string(ok ? "true" : "false") + ",\"files\":" + std::to_string(report.files) +
                      ",\"codes\":" + std::to_string(report.codes.size()) + ",\"languages\":[";
    for (std::size_t i = 0; i < report.missing.size(); ++i)
        out += std::string(i == 0 ? "" : ",") + "{\"language\":" + jsonString(report.missing[i].language) +
               ",\"missing\":" + locations(report.missing[i].codes) + "}";
    out += "],\"dictionaries\":[";
    // Unlike the text report, this lists the dictionaries that failed too, with "loaded" false and
    // an empty "unused".
    for (std::size_t i = 0; i < report.dictionaries.size(); ++i) {
        const CheckedDictionary &dictionary = report.dictionaries[i];
        out += std::string(i == 0 ? "" : ",") + "{\"file\":" + jsonString(dictionary.shown) +
               ",\"languages\":" + jsonStrings(dictionary.content.languages) +
               ",\"units\":" + std::to_string(dictionary.content.units.size()) +
               ",\"unused\":" + jsonStrings(dictionary.unused) +
               ",\"loaded\":" + (dictionary.loaded ? "true" : "false") + "}";
    }
    out += "],\"problems\":[";
    for (std::size_t i = 0; i < report.problems.size(); ++i)
        out += std::string(i == 0 ? "" : ",") + "{\"file\":" + jsonString(report.problems[i].file) +
               ",\"error\":" + jsonString(report.problems[i].why) + "}";
    return out + "]}\n";
}

// Loads a dictionary into the library as --dict does; false when it refuses it.
bool addToLibrary(Tool &tool, const std::string &i_path) {
    // AddDico takes the path in three parts: "a/b/demo.fr.xlf" gives "a/b", "demo.fr" and "xlf". A
    // bare file name gets "." as its folder, and a file directly under the root gets "/", where
    // cutting at the slash would leave an empty folder.
    std::size_t slash = i_path.rfind('/');
    std::string root = slash == std::string::npos ? "." : slash == 0 ? "/" : i_path.substr(0, slash);
    std::string file = slash == std::string::npos ? i_path : i_path.substr(slash + 1);
    // The dot is looked for in the file name alone, so a dot in a folder name is not taken for an
    // extension. The last one counts, which keeps "demo.fr" whole.
    std::size_t dot = file.rfind('.');
    std::string name = dot == std::string::npos ? file : file.substr(0, dot);
    std::string extension = dot == std::string::npos ? std::string() : file.substr(dot + 1);
    T_ErrorReport report{};
    return tool.api.AddDico(root.c_str(), name.c_str(), extension.c_str(), "", &report) == 1;
}

// Runs the check in an order that later steps rely on: read the dictionaries to know the
// languages, load them into the library, scan the files for codes, ask the library about those
// codes in each language, then look for idle units. A file that does not parse becomes a problem
// in the report and the run goes on; a path or library error ends it with no report.
int runCheck(Tool &tool, Arguments &arguments) {
    const Command &command = kCheckCommand;
    const bool asJson = takeFlag(arguments, "--json");
    // The flag can only turn strict on; a setting that is already on stays on without it.
    if (takeFlag(arguments, "--strict")) tool.settings.strict = true;
    if (const std::string *option = strayOption(arguments)) return usageError(command, "unknown option " + *option);
    if (arguments.empty()) return usageError(command, "needs the data files, templates and dictionaries to check");

    std::vector<FoundFile> found;
    std::string why, error;
    if (!findFiles(arguments, {"*.xml", "*.xsl", "*.xslt", "*.xlf", "*.xliff"}, std::string(), found, why))
        return printFailure({"cannot check", why, "check the path", ""});
    Report report;
    // A copy, so that the XLIFF files found among the arguments join those of --dict, after them,
    // without changing the settings.
    std::vector<std::string> dictionaries = tool.settings.dictionaries;
    std::vector<std::pair<std::string, std::string>> documents;  // path, as shown
    for (const FoundFile &file : found) {
        std::string path;
        if (!inputPath(file.path, ".xml", path, error)) return printFailure({"cannot check", error, "", ""});
        const std::string name = file.path;
        // The suffix is compared with case, so "A.XLF" goes with the documents. The size tests
        // keep the subtraction from wrapping below zero on a short name.
        const bool xliff = name.size() > 4 && (name.compare(name.size() - 4, 4, ".xlf") == 0 ||
                                               (name.size() > 6 && name.compare(name.size() - 6, 6, ".xliff") == 0));
        // The path goes in as found, because the loop over the dictionaries resolves it itself,
        // with .xlf as the extension.
        if (xliff) dictionaries.push_back(file.path);
        else documents.push_back({path, shownName(file.path)});
    }

    // The dictionaries first: their languages are checked when no --lang is given.
    std::vector<std::string> languages = tool.settings.languages;
    for (const std::string &argument : dictionaries) {
        CheckedDictionary dictionary;
        dictionary.shown = shownName(argument);
        std::string path;
        if (!inputPath(argument, ".xlf", path, error)) return printFailure({"cannot check", error, "", ""});
        if (!readDictionary(path, dictionary.content, why, dictionary.shown)) {
            report.problems.push_back({dictionary.shown, why});
            // The empty path marks the dictionary as unreadable for the loading loop, while its
            // entry stays in the report.
            dictionary.content.path.clear();
        } else {
            // Languages given with --lang win outright. Otherwise each declared language is added
            // once, in the order met: dictionaries for fr, de and fr again give fr, de.
            if (tool.settings.languages.empty())
                for (const std::string &language : dictionary.content.languages)
                    if (std::find(languages.begin(), languages.end(), language) == languages.end())
                        languages.push_back(language);
        }
        report.dictionaries.push_back(std::move(dictionary));
    }
    // With no language the loops below would find nothing missing and the check would pass without
    // checking; front() also needs one.
    if (languages.empty())
        return usageError(command, "needs --lang, or dictionaries that declare their target language");
    tool.language = languages.front();
    int status = applyLanguage(tool, tool.language);
    if (status != kOk) return status;
    for (CheckedDictionary &dictionary : report.dictionaries) {
        if (dictionary.content.path.empty()) continue;
        dictionary.loaded = addToLibrary(tool, dictionary.content.path);
        if (!dictionary.loaded)
            report.problems.push_back({dictionary.shown, "the library refuses the dictionary " + dictionary.shown});
    }

    // The library is asked by token while the report speaks of ids, so this leads back from one to
    // the other.
    std::map<std::string, std::string> idOf;  // token to id
    for (const auto &document : documents) {
        // Counted before the scan, so a file that is not well-formed is included.
        ++report.files;
        const std::string &shown = document.second;
        XmlError parsed;
        bool read = scanCodes(
            document.first,
            [&](const CodeUse &use) {
                // Codes met before a parse error stay in the report, since nothing takes them back
                // when the scan fails.
                report.codes[use.id].insert(shown + ": " + use.location);
                idOf[use.token] = use.id;
            },
            parsed);
        if (!read) report.problems.push_back({shown, shown + " is not well-formed XML (" + parsed.text() + ")"});
    }
    std::set<std::string> tokens;
    for (const auto &entry : idOf) tokens.insert(entry.first);
    std::vector<std::string> backups = backupLanguages(tool);
    for (const std::string &language : languages) {
        // The answer depends on the library's current language, so it is switched before each
        // query.
        if ((status = applyLanguage(tool, language)) != kOk) return status;
        std::set<std::string> left;
        if (!untranslatedTokens(tool, tokens, left, error))
            return printFailure({"cannot check " + language, error, "", ""});
        Missing missing;
        missing.language = language;
        // Tokens that share an id end up as one missing code, listed with every place where that
        // id is used, whichever token stood there.
        for (const std::string &token : left) missing.codes[idOf[token]] = report.codes[idOf[token]];
        report.missing.push_back(std::move(missing));
    }
    for (CheckedDictionary &dictionary : report.dictionaries) {
        if (!dictionary.loaded) continue;
        std::set<std::string> listed;
        // An id is tested against the codes of all the files, hence after the scan. listed keeps a
        // unit that occurs twice in the dictionary from being reported twice.
        for (const DictionaryUnit &unit : dictionary.content.units)
            if (report.codes.count(unit.id) == 0 && listed.insert(unit.id).second) dictionary.unused.push_back(unit.id);
        std::sort(dictionary.unused.begin(), dictionary.unused.end(), naturalLess);
        // A dictionary that declares no language is never called idle. For the others, one match
        // with a checked or a backup language is enough.
        bool serves = dictionary.content.languages.empty();
        for (const std::string &declared : dictionary.content.languages) {
            for (const std::string &language : languages) serves = serves || servesLanguage(declared, language);
            for (const std::string &backup : backups) serves = serves || servesLanguage(declared, backup);
        }
        dictionary.servesNone = !serves;
    }

    bool incomplete = !report.problems.empty();
    for (const Missing &missing : report.missing) incomplete = incomplete || !missing.codes.empty();
    bool unusedOrIdle = false;
    for (const CheckedDictionary &dictionary : report.dictionaries)
        unusedOrIdle = unusedOrIdle || !dictionary.unused.empty() || dictionary.servesNone;
    // Missing codes and problems always fail the check. Unused units and idle dictionaries fail it
    // only under --strict: one unused unit and nothing else gives exit code 0 without it, 1 with
    // it.
    const bool ok = !incomplete && !(tool.settings.strict && unusedOrIdle);
    if (!writeStandardOutput(asJson ? json(report, ok) : text(report), error))
        return printFailure({"cannot write the report", error, "", ""});
    return ok ? kOk : kFailed;
}

}  // namespace

// runCheck names this constant for its usage errors, so the two refer to each other. The usage
// text repeats the file patterns, flags and exit codes of runCheck and has to change with them.
const Command kCheckCommand = {
    "check",
    "check [--json] [--strict] FILE|DIR...",
    "list the codes a project's dictionaries do not translate",
    "usage: orvane [--lang ID ...] [--backup LANGS] [--dict FILE.xlf ...] check [--json] [--strict]\n"
    "                     FILE|DIR...\n"
    "\n"
    "Checks the translation of a project: its data files and templates (a\n"
    "folder stands for its *.xml, *.xsl and *.xslt files, below it too) and its\n"
    "XLIFF dictionaries (--dict, and the *.xlf and *.xliff files among FILE|DIR).\n"
    "For each language of --lang (by default every target language the\n"
    "dictionaries declare), it lists the translation codes that the library\n"
    "leaves untranslated with those dictionaries and the --backup languages,\n"
    "each with where it is used. It also lists the units of each dictionary that\n"
    "no file uses, a dictionary that serves none of the languages, and every\n"
    "file or dictionary that does not parse, with libxml2's line and column.\n"
    "\n"
    "  --json     the same as one JSON object on standard output\n"
    "  --strict   units nothing uses and idle dictionaries fail the check too\n"
    "\n"
    "Example: orvane --lang fr --lang de check examples/project examples/Modeles \\\n"
    "           examples/dictionaries/demo.fr.xlf examples/dictionaries/demo.de.xlf\n"
    "\n"
    "Exit codes: 0 nothing missing, 1 a code without a translation or a file that\n"
    "does not parse (or, with --strict, unused units), 2 bad usage.\n",
    runCheck,
    kNeedsLibrary | kManagesLanguages};

}  // namespace orvane::tool
