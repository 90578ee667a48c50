// orvane modify: field modifications of an XML file (ORVANE_FileModificationsEx).
#include "tools/Tool.h"

#include <cstring>
#include <sstream>

namespace orvane::tool {
namespace {

struct Records {
    std::vector<T_Modification> list;
    bool createNext = false;
};

// "--text PATH=VALUE" or "--attr PATH=VALUE" (the kind option and its
// argument); false with a reason when the record cannot be held.
bool addRecord(Records &records, const std::string &kind, const std::string &argument, std::string &error) {
    std::size_t equal = argument.find('=');
    if (equal == std::string::npos || equal == 0) {
        error = "a record is PATH=VALUE: " + argument;
        return false;
    }
    std::string path = argument.substr(0, equal), value = argument.substr(equal + 1);
    T_Modification record;
    std::memset(&record, 0, sizeof record);
    if (path.size() >= sizeof record.szPath) {
        error = "the path is longer than " + std::to_string(sizeof record.szPath - 1) + " bytes: " + path;
        return false;
    }
    if (value.size() >= sizeof record.szValue) {
        error = "the value of " + path + " is longer than " + std::to_string(sizeof record.szValue - 1) + " bytes";
        return false;
    }
    if (kind == "--attr" && path.find('/') == std::string::npos) {
        error = "an attribute path names an element and the attribute: ELEMENT/.../NAME: " + path;
        return false;
    }
    std::memcpy(record.szPath, path.data(), path.size());
    std::memcpy(record.szValue, value.data(), value.size());
    record.cKind = kind == "--attr" ? MODIFICATION_ATTRIBUTE : MODIFICATION_TEXT;
    record.bCreateIfMissing = records.createNext ? 1 : 0;
    records.createNext = false;
    records.list.push_back(record);
    return true;
}

// One record a line: "[--create] --text PATH=VALUE" or "[--create] --attr
// PATH=VALUE"; blank lines and lines starting with '#' are skipped.
bool readRecords(const std::string &file, Records &records, std::string &error) {
    std::string text;
    if (!readAll(file, text)) {
        error = "cannot read " + file;
        return false;
    }
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        std::string rest = line.substr(start);
        // Takes a leading word and the blanks after it.
        auto takeWord = [&rest](const std::string &word) {
            if (rest.compare(0, word.size(), word) != 0) return false;
            if (rest.size() > word.size() && rest[word.size()] != ' ' && rest[word.size()] != '\t') return false;
            std::size_t next = rest.find_first_not_of(" \t", word.size());
            rest = next == std::string::npos ? std::string() : rest.substr(next);
            return true;
        };
        std::string where = file + ":" + std::to_string(number) + ": ";
        records.createNext = takeWord("--create");
        std::string kind = takeWord("--text") ? "--text" : takeWord("--attr") ? "--attr" : "";
        if (kind.empty()) {
            error = where + "expected [--create] --text PATH=VALUE or [--create] --attr PATH=VALUE";
            return false;
        }
        if (!addRecord(records, kind, rest, error)) {
            error = where + error;
            return false;
        }
    }
    return true;
}

int runModify(Tool &tool, Arguments &arguments) {
    std::string input, output, error;
    bool hasOutput = false, convert = false;
    Records records;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        bool needsValue = argument == "-o" || argument == "--output" || argument == "--text" || argument == "--attr" ||
                          argument == "--records";
        if (needsValue && i + 1 >= arguments.size()) return usageError(kModifyCommand, argument + " needs a value");
        if (argument == "-o" || argument == "--output") {
            output = arguments[++i];
            hasOutput = true;
        } else if (argument == "--text" || argument == "--attr") {
            if (!addRecord(records, argument, arguments[++i], error)) return usageError(kModifyCommand, error);
        } else if (argument == "--create") {
            records.createNext = true;
        } else if (argument == "--records") {
            if (records.createNext) return usageError(kModifyCommand, "--create is followed by no record");
            if (!readRecords(arguments[++i], records, error)) return usageError(kModifyCommand, error);
        } else if (argument == "--convert") {
            convert = true;
        } else if (argument.size() > 1 && argument[0] == '-') {
            return usageError(kModifyCommand, "unknown option " + argument);
        } else if (input.empty()) {
            input = argument;
        } else {
            return usageError(kModifyCommand, "only one file is modified at a time: " + argument);
        }
    }
    if (input.empty()) return usageError(kModifyCommand, "needs the file to modify");
    if (records.createNext) return usageError(kModifyCommand, "--create is followed by no record");
    if (records.list.empty())
        return usageError(kModifyCommand, "needs at least one record (--text, --attr or --records)");
    if (tool.language.empty()) {
        // The modifications need a language set; without --lang any will do,
        // since the values are not converted then.
        T_ErrorReport report{};
        if (!tool.api.SetLanguage("en", "en", 0, &report))
            return fail(kFailed, "the translation companions could not be loaded from " + tool.installDir);
    }
    if (!tool.api.FileModificationsEx(input.c_str(), hasOutput ? output.c_str() : nullptr,
                                      static_cast<int>(records.list.size()), records.list.data(), convert ? 1 : 0))
        return fail(kFailed, "cannot modify " + input + (hasOutput ? " into " + output : std::string()) +
                                 ": not well-formed, unreadable, or the copy cannot be stored (" + input +
                                 " is unchanged)");
    return kOk;
}

}  // namespace

const Command kModifyCommand = {
    "modify", "modify FILE [-o OUT] [--create] (--text PATH=VALUE | --attr PATH=VALUE)... [--records FILE]",
    "change texts and attribute values of an XML file",
    "usage: orvane modify FILE [-o OUT] [--convert] RECORD... [--records LIST]\n"
    "\n"
    "Rewrites FILE in one pass with the records applied: in place (FILE is\n"
    "replaced at once, never lost), or into OUT with -o OUT.\n"
    "\n"
    "Records:\n"
    "  --text PATH=VALUE   the text of every element at PATH (r/a/b: element b\n"
    "                      in a in the root r)\n"
    "  --attr PATH=VALUE   the attribute named by the last component of PATH, on\n"
    "                      every element named by the rest (r/a/id)\n"
    "  --create            the next record also creates its node when missing,\n"
    "                      one level below an existing element\n"
    "  --records LIST      more records, one a line in the forms above\n"
    "                      (\"--create --text r/a=1\"); '#' starts a comment line\n"
    "Of several records with the same path and kind the first applies. A path\n"
    "has at most 127 bytes, a value at most 1023.\n"
    "\n"
    "Values are UTF-8; with --convert they are in the Windows code page of the\n"
    "--codepage-lang language and are converted first.\n"
    "\n"
    "Exit codes: 0 modified, 1 failed (FILE unchanged), 2 bad usage or an\n"
    "invalid record (the message names it, and its line in LIST).\n",
    runModify};

}  // namespace orvane::tool
