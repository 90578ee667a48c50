// orvane modify: field modifications of an XML file (ORVANE_FileModificationsEx).
#include "tools/Diagnosis.h"
#include "tools/Library.h"
#include "tools/Messages.h"
#include "tools/Scratch.h"
#include "tools/Tool.h"
#include "tools/XmlFiles.h"

#include <libxml/xmlreader.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string_view>

namespace orvane::tool {
namespace {

struct ReaderFree {
    void operator()(xmlTextReader *i_pReader) const { xmlFreeTextReader(i_pReader); }
};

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

// The element paths and attribute paths of a file, as the records name
// them ("r/a" and "r/a/n"), read in one streaming pass.
struct PathsOfFile {
    std::set<std::string> elements, attributes;
};

bool readPaths(const std::string &i_path, PathsOfFile &o_paths) {
    if (!attributeProblem(i_path, nullptr).empty()) return false;
    ReadsOfDocument reads(i_path);
    std::unique_ptr<xmlTextReader, ReaderFree> reader(
        xmlReaderForFile(i_path.c_str(), nullptr, kParseOptions | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!reader) return false;
    std::vector<std::string> open;
    int answer;
    while ((answer = xmlTextReaderRead(reader.get())) == 1) {
        if (xmlTextReaderNodeType(reader.get()) != XML_READER_TYPE_ELEMENT) continue;
        open.resize(static_cast<std::size_t>(xmlTextReaderDepth(reader.get())));
        open.push_back(reinterpret_cast<const char *>(xmlTextReaderConstName(reader.get())));
        std::string path;
        for (const std::string &name : open) path += (path.empty() ? "" : "/") + name;
        o_paths.elements.insert(path);
        while (xmlTextReaderMoveToNextAttribute(reader.get()) == 1)
            if (!xmlTextReaderIsNamespaceDecl(reader.get()))
                o_paths.attributes.insert(path + "/" +
                                          reinterpret_cast<const char *>(xmlTextReaderConstName(reader.get())));
        xmlTextReaderMoveToElement(reader.get());
    }
    return answer == 0;
}

std::size_t editDistance(const std::string &i_left, const std::string &i_right) {
    std::vector<std::size_t> row(i_right.size() + 1);
    for (std::size_t j = 0; j < row.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= i_left.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= i_right.size(); ++j) {
            std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (i_left[i - 1] == i_right[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row.back();
}

std::string parentOf(const std::string &i_path, int i_levels) {
    std::string parent = i_path;
    for (int i = 0; i < i_levels; ++i) {
        std::size_t slash = parent.rfind('/');
        if (slash == std::string::npos) return std::string();
        parent.resize(slash);
    }
    return parent;
}

// Warns about every record that changes nothing in the file: no node at
// its path, and nothing it may create. Answers how many.
int warnUnmatched(const Records &i_records, const PathsOfFile &i_paths, const std::string &i_shown) {
    int unmatched = 0;
    for (const T_Modification &record : i_records.list) {
        const std::string path = record.szPath;
        const bool attribute = record.cKind == MODIFICATION_ATTRIBUTE;
        const std::set<std::string> &existing = attribute ? i_paths.attributes : i_paths.elements;
        if (existing.count(path) != 0) continue;
        // Creation reaches one level below an existing element: a child with
        // its text, or a child carrying the attribute.
        if (record.bCreateIfMissing && i_paths.elements.count(parentOf(path, attribute ? 2 : 1)) != 0) continue;
        ++unmatched;
        std::string hint;
        if (!path.empty() && path[0] == '/') {
            hint = " (paths begin with the root element's name, without a leading /: " + path.substr(1) + ")";
        } else {
            std::string closest;
            std::size_t best = path.size() / 4 + 2;
            for (const std::string &candidate : existing) {
                std::size_t distance = editDistance(path, candidate);
                if (distance < best) {
                    best = distance;
                    closest = candidate;
                }
            }
            if (!closest.empty()) hint = " (did you mean " + closest + "?)";
            else if (existing.empty())
                hint = std::string(" (") + i_shown + " has no " + (attribute ? "attributes" : "elements") + ")";
        }
        warn(std::string("the record ") + (attribute ? "--attr " : "--text ") + path + "=" + record.szValue +
             " matches nothing in " + i_shown + hint);
    }
    return unmatched;
}

// The records' paths as a tree of names, followed through the file in one
// streaming pass that looks at no element off their paths and builds no
// string for the elements it passes: it answers whether every record
// matches something (or creates something), and stops once they all do.
class RecordPaths {
public:
    explicit RecordPaths(const Records &i_records) {
        m_nodes.emplace_back();  // above the root element
        for (const T_Modification &record : i_records.list) {
            std::vector<std::string> names = namesOf(record.szPath);
            const bool attribute = record.cKind == MODIFICATION_ATTRIBUTE;
            const std::string attributeName = attribute ? names.back() : std::string();
            if (attribute) names.pop_back();
            const std::size_t element = nodeOf(names);
            m_pending.push_back(1);
            const std::size_t index = m_pending.size() - 1;
            if (attribute) attributeOf(element, attributeName).records.push_back(index);
            else m_nodes[element].records.push_back(index);
            // Creation reaches one level below an existing element: a child
            // with its text, or a child carrying the attribute.
            if (record.bCreateIfMissing && !names.empty()) {
                names.pop_back();
                if (!names.empty()) m_nodes[nodeOf(names)].records.push_back(index);
            }
        }
        m_unmatched = m_pending.size();
    }

    // True when every record matches an element or an attribute of the file,
    // or creates one; false otherwise, also when the file does not parse
    // before they all do.
    bool allMatchIn(const std::string &i_path) {
        if (m_unmatched == 0) return true;
        xmlSAXHandler handler;
        std::memset(&handler, 0, sizeof handler);
        handler.startElementNs = onStart;
        handler.endElementNs = onEnd;
        XmlError ignored;
        streamDocument(i_path, nullptr, handler, this, ignored);
        return m_unmatched == 0;
    }

private:
    static constexpr std::size_t kOffPath = static_cast<std::size_t>(-1);
    struct Attribute {
        std::string name;
        bool seen = false;
        std::vector<std::size_t> records;
    };
    struct Node {
        std::map<std::string, std::size_t, std::less<>> children;  // by qualified name
        std::vector<Attribute> attributes;
        bool seen = false;
        std::vector<std::size_t> records;  // that this element, once seen, matches
    };

    static std::vector<std::string> namesOf(const std::string &i_path) {
        std::vector<std::string> names;
        std::size_t start = 0;
        for (std::size_t slash; (slash = i_path.find('/', start)) != std::string::npos; start = slash + 1)
            names.push_back(i_path.substr(start, slash - start));
        names.push_back(i_path.substr(start));
        return names;
    }
    std::size_t nodeOf(const std::vector<std::string> &i_names) {
        std::size_t node = 0;
        for (const std::string &name : i_names) {
            auto found = m_nodes[node].children.find(name);
            if (found != m_nodes[node].children.end()) {
                node = found->second;
                continue;
            }
            m_nodes.emplace_back();
            m_nodes[node].children.emplace(name, m_nodes.size() - 1);
            node = m_nodes.size() - 1;
        }
        return node;
    }
    Attribute &attributeOf(std::size_t i_node, const std::string &i_name) {
        for (Attribute &attribute : m_nodes[i_node].attributes)
            if (attribute.name == i_name) return attribute;
        m_nodes[i_node].attributes.push_back({i_name, false, {}});
        return m_nodes[i_node].attributes.back();
    }
    void matched(const std::vector<std::size_t> &i_records) {
        for (std::size_t record : i_records)
            if (m_pending[record] != 0) {
                m_pending[record] = 0;
                --m_unmatched;
            }
    }
    // "prefix:local" without a string of its own when there is no prefix.
    std::string_view qualified(const xmlChar *i_pPrefix, const xmlChar *i_pLocal) {
        if (i_pPrefix == nullptr) return reinterpret_cast<const char *>(i_pLocal);
        m_name.assign(reinterpret_cast<const char *>(i_pPrefix))
            .append(":")
            .append(reinterpret_cast<const char *>(i_pLocal));
        return m_name;
    }

    static RecordPaths &of(void *i_pContext) {
        return *static_cast<RecordPaths *>(static_cast<xmlParserCtxt *>(i_pContext)->_private);
    }
    static void onStart(void *i_pContext, const xmlChar *i_pLocal, const xmlChar *i_pPrefix, const xmlChar *, int,
                        const xmlChar **, int i_iAttributes, int i_iDefaulted, const xmlChar **i_ppAttributes) {
        RecordPaths &paths = of(i_pContext);
        const std::size_t parent = paths.m_open.empty() ? 0 : paths.m_open.back();
        std::size_t node = kOffPath;
        if (parent != kOffPath) {
            auto &children = paths.m_nodes[parent].children;
            auto found = children.find(paths.qualified(i_pPrefix, i_pLocal));
            if (found != children.end()) node = found->second;
        }
        paths.m_open.push_back(node);
        if (node == kOffPath) return;
        Node &element = paths.m_nodes[node];
        if (!element.seen) {
            element.seen = true;
            paths.matched(element.records);
        }
        // The defaulted attributes come last; a tree leaves them out.
        for (int i = 0; i < i_iAttributes - i_iDefaulted; ++i) {
            const xmlChar **attribute = i_ppAttributes + 5 * i;  // local name, prefix, URI, value, end of value
            const std::string_view name = paths.qualified(attribute[1], attribute[0]);
            for (Attribute &wanted : element.attributes)
                if (!wanted.seen && wanted.name == name) {
                    wanted.seen = true;
                    paths.matched(wanted.records);
                }
        }
        if (paths.m_unmatched == 0) xmlStopParser(static_cast<xmlParserCtxt *>(i_pContext));
    }
    static void onEnd(void *i_pContext, const xmlChar *, const xmlChar *, const xmlChar *) {
        RecordPaths &paths = of(i_pContext);
        if (!paths.m_open.empty()) paths.m_open.pop_back();
    }

    std::vector<Node> m_nodes;
    std::vector<char> m_pending;  // per record: not matched yet
    std::size_t m_unmatched = 0;
    std::vector<std::size_t> m_open;  // the tree's node of each open element, kOffPath off the paths
    std::string m_name;
};

// Why the modifications were not stored, looking at the files the library used.
Failure explainModification(const std::string &i_what, const std::string &i_input, const std::string &i_shown,
                            const std::string &i_output) {
    Failure failure{i_what, refusedReference(i_shown), "", answeredZero("FileModificationsEx")};
    if (failure.why.empty()) failure.why = malformedFile(i_input, i_shown);
    if (!failure.why.empty()) {
        failure.remedy = "correct it and run again; " + i_shown + " is unchanged";
        return failure;
    }
    // The copy is built beside the file it replaces (the input itself
    // without an output), and put in its place once it is whole and sound.
    const std::string copy = i_output.empty() ? i_input : i_output;
    std::string unwritable = unwritableOutput(copy);
    if (!unwritable.empty()) {
        explainOutput(failure, copy, false);
        if (i_output.empty()) failure.why = "the copy cannot be built beside " + i_shown + ": " + failure.why;
    } else if (!i_output.empty() && isRegularFile(copy) && !malformedFile(copy, copy).empty()) {
        explainOutput(failure, copy, true);
    } else {
        explainUnfinishedWrite(failure, copy);
    }
    failure.remedy += std::string(failure.remedy.empty() ? "" : "; ") + i_shown + " is unchanged";
    return failure;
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

    const std::string shown = shownName(input);
    // Standard input cannot be replaced: its modified copy goes to standard output.
    if (input == "-" && !hasOutput) {
        output = "-";
        hasOutput = true;
    }
    const std::string what =
        "cannot modify " + shown + (hasOutput ? " into " + shownName(output, true) : std::string());
    std::string inputFile, outputFile;
    if (!inputPath(input, ".xml", inputFile, error)) return printFailure({what, error, "", ""});
    std::string unreadable = unreadableFile(inputFile);
    if (!unreadable.empty()) return printFailure({what, unreadable, "check the path", ""});
    OutputArgument target(hasOutput ? output : std::string(), ".xml");
    if (hasOutput && !target.path(outputFile, error)) return printFailure({what, error, "", ""});

    // The paths of the whole file are read only for the records that match
    // nothing, to name the closest one.
    PathsOfFile paths;
    if (!RecordPaths(records).allMatchIn(inputFile) && readPaths(inputFile, paths) &&
        warnUnmatched(records, paths, shown) > 0 && tool.settings.strict)
        return fail(kFailed, shown + " is unchanged: a record matches nothing (--strict)");
    if (tool.language.empty()) {
        // The modifications need a language set; without --lang any will do,
        // since the values are not converted then.
        T_ErrorReport report{};
        if (!tool.api.SetLanguage("en", "en", 0, &report))
            return printFailure({what, "the translation companions could not be loaded from " + tool.installDir,
                                 "check the installation", describe(report)});
    }
    clearLibraryMessages();
    if (!tool.api.FileModificationsEx(inputFile.c_str(), hasOutput ? outputFile.c_str() : nullptr,
                                      static_cast<int>(records.list.size()), records.list.data(), convert ? 1 : 0))
        return printFailure(explainModification(what, inputFile, shown, hasOutput ? outputFile : std::string()));
    if (!target.deliver(error)) return printFailure({what, error, "", ""});
    return kOk;
}

}  // namespace

const Command kModifyCommand = {
    "modify",
    "modify FILE [-o OUT] [--create] (--text PATH=VALUE | --attr PATH=VALUE)... [--records FILE]",
    "change texts and attribute values of an XML file",
    "usage: orvane modify FILE [-o OUT] [--convert] RECORD... [--records LIST]\n"
    "\n"
    "Rewrites FILE in one pass with the records applied: in place (FILE is\n"
    "replaced at once, never lost), or into OUT with -o OUT. FILE may be - for\n"
    "standard input, whose modified copy goes to standard output (or OUT).\n"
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
    "A record that matches nothing in FILE and creates nothing is warned about,\n"
    "with the closest path FILE has; with --strict FILE is then left unchanged.\n"
    "\n"
    "Values are UTF-8; with --convert they are in the Windows code page of the\n"
    "--lang language (1252 without --lang) and are converted first.\n"
    "\n"
    "Example: orvane modify recipe.xml --text Recipe/Name=Tarte --attr Recipe/Name/lang=fr\n"
    "\n"
    "Exit codes: 0 modified, 1 failed (FILE unchanged; the message says why), 2\n"
    "bad usage or an invalid record (the message names it, and its line in LIST).\n",
    runModify,
    kNeedsLibrary | kNeedsLanguage};

}  // namespace orvane::tool
