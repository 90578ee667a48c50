// orvane extract: every translation code of data files and templates, as the
// XLIFF file a translator opens in their tool: one unit per code, where it
// is used as notes, and the translations of a dictionary kept.
#include "tools/CodeScan.h"
#include "tools/Diagnosis.h"
#include "tools/Dictionary.h"
#include "tools/Messages.h"
#include "tools/Scratch.h"
#include "tools/Tool.h"
#include "tools/XmlFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

namespace orvane::tool {
namespace {

// What is gathered for one code. The set sorts the locations and drops repeats, so a code used
// twice at the same path of a file gets one note for it.
struct Code {
    std::set<std::string> locations;  // "survey.xml: /Survey/Title"
    // Null until a dictionary unit is matched. It points into the units of the dictionary read in
    // runExtract, so that vector must outlive the codes and must not grow while they are in use.
    const DictionaryUnit *kept = nullptr;
};

// xmlNewTextChild takes the text as plain characters and escapes & and <, which xmlNewChild would
// not do for an entity reference. An empty text is passed as null and gives an element without a
// text node.
xmlNode *element(xmlNode *io_pParent, xmlNs *i_pNamespace, const char *i_szName, const std::string &i_text = "") {
    return xmlNewTextChild(io_pParent, i_pNamespace, reinterpret_cast<const xmlChar *>(i_szName),
                           i_text.empty() ? nullptr : reinterpret_cast<const xmlChar *>(i_text.c_str()));
}

// xmlNewProp does not look for an attribute of the same name, so a name must be given once per
// element.
void attribute(xmlNode *io_pElement, const char *i_szName, const std::string &i_value) {
    xmlNewProp(io_pElement, reinterpret_cast<const xmlChar *>(i_szName),
               reinterpret_cast<const xmlChar *>(i_value.c_str()));
}

// A unit's text when nothing better is known is the code itself: a
// dictionary made from the file unchanged translates every code to itself.
std::string sourceOf(const std::string &i_id, const Code &i_code) {
    // Without a kept unit, or with one whose source is empty, the id P12 gives the text @P12.
    return i_code.kept != nullptr && !i_code.kept->source.empty() ? i_code.kept->source : "@" + i_id;
}

// Builds the tree as xliff, file, then one unit per code, in the order of the map's comparison.
// Both languages stand on the root element here, whereas xliff12 puts them on the file element.
Document xliff20(const std::map<std::string, Code, bool (*)(const std::string &, const std::string &)> &i_codes,
                 const std::string &i_source, const std::string &i_target) {
    Document document(xmlNewDoc(reinterpret_cast<const xmlChar *>("1.0")));
    xmlNode *root = xmlNewNode(nullptr, reinterpret_cast<const xmlChar *>("xliff"));
    xmlDocSetRootElement(document.get(), root);
    // A namespace is declared on an existing node, so the root is made without one and joined to
    // it afterwards; the children then receive the same ns.
    xmlNs *ns = xmlNewNs(root, reinterpret_cast<const xmlChar *>("urn:oasis:names:tc:xliff:document:2.0"), nullptr);
    xmlSetNs(root, ns);
    attribute(root, "version", "2.0");
    attribute(root, "srcLang", i_source);
    if (!i_target.empty()) attribute(root, "trgLang", i_target);
    xmlNode *file = element(root, ns, "file");
    attribute(file, "id", "f1");
    for (const auto &entry : i_codes) {
        xmlNode *unit = element(file, ns, "unit");
        attribute(unit, "id", entry.first);
        // The notes element is not left empty: runExtract creates a code together with its first
        // location. XLIFF 2.0 wants the notes ahead of the segments.
        xmlNode *notes = element(unit, ns, "notes");
        for (const std::string &location : entry.second.locations) {
            xmlNode *note = element(notes, ns, "note", location);
            attribute(note, "category", "location");
        }
        xmlNode *segment = element(unit, ns, "segment");
        element(segment, ns, "source", sourceOf(entry.first, entry.second));
        // Tests hasTarget and not the text: a target that is present but empty is written as an
        // empty element, while a unit without one gets none.
        if (entry.second.kept != nullptr && entry.second.kept->hasTarget)
            element(segment, ns, "target", entry.second.kept->target);
    }
    return document;
}

// Differs from xliff20 in shape: source and target stand directly in the trans-unit, without a
// segment, and the notes follow them, as the order of XLIFF 1.2 asks.
Document xliff12(const std::map<std::string, Code, bool (*)(const std::string &, const std::string &)> &i_codes,
                 const std::string &i_source, const std::string &i_target) {
    Document document(xmlNewDoc(reinterpret_cast<const xmlChar *>("1.0")));
    xmlNode *root = xmlNewNode(nullptr, reinterpret_cast<const xmlChar *>("xliff"));
    xmlDocSetRootElement(document.get(), root);
    xmlNs *ns = xmlNewNs(root, reinterpret_cast<const xmlChar *>("urn:oasis:names:tc:xliff:document:1.2"), nullptr);
    xmlSetNs(root, ns);
    attribute(root, "version", "1.2");
    xmlNode *file = element(root, ns, "file");
    attribute(file, "original", "orvane-extract");
    attribute(file, "datatype", "xml");
    attribute(file, "source-language", i_source);
    if (!i_target.empty()) attribute(file, "target-language", i_target);
    xmlNode *body = element(file, ns, "body");
    for (const auto &entry : i_codes) {
        xmlNode *unit = element(body, ns, "trans-unit");
        attribute(unit, "id", entry.first);
        element(unit, ns, "source", sourceOf(entry.first, entry.second));
        if (entry.second.kept != nullptr && entry.second.kept->hasTarget)
            element(unit, ns, "target", entry.second.kept->target);
        for (const std::string &location : entry.second.locations) element(unit, ns, "note", location);
    }
    return document;
}

// Reads the dictionary first, then scans the files, attaches the dictionary's units to the codes
// found, and builds and writes the XLIFF file. A file that cannot be scanned ends the command
// before the output is touched.
int runExtract(Tool &tool, Arguments &arguments) {
    const Command &command = kExtractCommand;
    std::string error, output = "-", version = "2.0", merge, sourceLanguage;
    // The result is not needed, since output already holds - for standard output; the || looks for
    // --output only when -o was not taken.
    takeOption(arguments, "-o", output, error) || takeOption(arguments, "--output", output, error);
    if (error.empty()) takeOption(arguments, "--xliff", version, error);
    if (error.empty()) takeOption(arguments, "--merge", merge, error);
    if (error.empty()) takeOption(arguments, "--source-lang", sourceLanguage, error);
    if (!error.empty()) return usageError(command, error);
    if (version != "2.0" && version != "1.2") return usageError(command, "--xliff takes 2.0 or 1.2, not " + version);
    if (const std::string *option = strayOption(arguments)) return usageError(command, "unknown option " + *option);
    if (arguments.empty()) return usageError(command, "needs the data files and templates (files or folders)");
    if (!tool.settings.dictionaries.empty())
        return usageError(command, "the dictionary whose translations are kept is given with --merge DICT");

    // What to keep of a dictionary: its units for the language, and its languages.
    Dictionary kept;
    std::string target = tool.language;
    if (!merge.empty()) {
        std::string path, why;
        if (!inputPath(merge, ".xlf", path, error)) return printFailure({"cannot merge " + merge, error, "", ""});
        if (!readDictionary(path, kept, why, shownName(merge)))
            return printFailure({"cannot merge the dictionary " + shownName(merge), why, "correct it", ""});
        // The --lang value comes first, then the first language the dictionary declares. The
        // target stays empty when neither is there, and the XLIFF file then names no target
        // language.
        if (target.empty() && !kept.languages.empty()) target = kept.languages.front();
        // A dictionary that declares no language starts as serving, so it causes no warning. With
        // --lang de a de-DE dictionary serves and passes silently; with --lang fr it brings the
        // warning.
        bool serves = kept.languages.empty();
        for (const std::string &language : kept.languages) serves = serves || servesLanguage(language, target);
        if (!serves)
            warn("the dictionary " + shownName(merge) + " is for " + kept.languages.front() + ", not " + target +
                 ": its translations are kept as they are");
        if (sourceLanguage.empty()) sourceLanguage = kept.sourceLanguage;
    }
    // Reached with an empty value when neither --source-lang nor the dictionary names a source
    // language.
    if (sourceLanguage.empty()) sourceLanguage = "en";

    std::vector<FoundFile> files;
    std::string why;
    if (!findFiles(arguments, {"*.xml", "*.xsl", "*.xslt"}, std::string(), files, why))
        return printFailure({"cannot extract the codes", why, "check the path", ""});
    // The comparison is a function pointer, so naturalLess must be passed to the constructor; a
    // map built without it would hold a null pointer and crash on the first comparison.
    std::map<std::string, Code, bool (*)(const std::string &, const std::string &)> codes(naturalLess);
    for (const FoundFile &file : files) {
        std::string path;
        if (!inputPath(file.path, ".xml", path, error))
            return printFailure({"cannot extract the codes of " + shownName(file.path), error, "", ""});
        const std::string shown = shownName(file.path);
        XmlError parsed;
        // The callback runs for each use found. The [] operator creates the code at its first use,
        // and later uses, from other files too, add to the same set.
        if (!scanCodes(
                path,
                [&codes, &shown](const CodeUse &use) { codes[use.id].locations.insert(shown + ": " + use.location); },
                parsed))
            return printFailure({"cannot extract the codes of " + shown,
                                 shown + " is not well-formed XML (" + parsed.text() + ")", "correct it and run again",
                                 ""});
    }
    if (codes.empty()) warn("the files given hold no translation code: the XLIFF file has no unit");
    // Starts from the dictionary's units, so one whose code was not found is left out. When two
    // units suit the same code, the first in the dictionary stays.
    for (const DictionaryUnit &unit : kept.units) {
        auto found = codes.find(unit.id);
        if (found == codes.end() || found->second.kept != nullptr) continue;
        // With a dictionary for fr and de and --lang de, the fr unit of P12 is passed over and the
        // de unit is kept. A dictionary with a single language is kept even when the target is
        // another one, which the warning above announces.
        if (target.empty() || unit.language.empty() || servesLanguage(unit.language, target) ||
            kept.languages.size() <= 1)
            found->second.kept = &unit;
    }

    Document document =
        version == "2.0" ? xliff20(codes, sourceLanguage, target) : xliff12(codes, sourceLanguage, target);
    xmlChar *bytes = nullptr;
    int length = 0;
    // The last argument asks libxml2 to indent the output.
    xmlDocDumpFormatMemoryEnc(document.get(), &bytes, &length, "UTF-8", 1);
    XmlString owned(bytes);
    const std::string text(reinterpret_cast<const char *>(bytes), static_cast<std::size_t>(length > 0 ? length : 0));
    const std::string what = "cannot write the XLIFF file " + shownName(output, true);
    // The dictionary is wholly in memory by now, so the output may be the very file given with
    // --merge, as in the example of the usage text.
    if (!writeOutput(output, text, error)) {
        std::string unwritable = output == "-" ? std::string() : unwritableOutput(output);
        return printFailure({what, unwritable.empty() ? error : unwritable, "choose another output", ""});
    }
    return kOk;
}

}  // namespace

// The usage text repeats the defaults (2.0, standard output, en) and the file patterns set in
// runExtract; change them together.
const Command kExtractCommand = {
    "extract",
    "extract [-o OUT.xlf] [--xliff 2.0|1.2] [--merge DICT.xlf] [--source-lang L] FILE|DIR...",
    "write the translation codes of data files and templates as an XLIFF file",
    "usage: orvane [--lang ID] extract [-o OUT.xlf] [--xliff 2.0|1.2] [--merge DICT.xlf]\n"
    "                             [--source-lang L] FILE|DIR...\n"
    "\n"
    "Finds every translation code (@P12, @T5 ...) that the library would\n"
    "translate in the data files and templates given (a folder stands for its\n"
    "*.xml, *.xsl and *.xslt files, below it too; - is standard input): in texts\n"
    "and in attribute values of elements not named xsl:..., when they begin with\n"
    "a code. Writes an XLIFF file with one unit per code (its id is the code\n"
    "without '@', in the order P2 before P10), each with a note for every file\n"
    "and element or attribute path where it is used. A unit's source is the\n"
    "code itself, so that the file as it is changes nothing when it is used as\n"
    "a dictionary.\n"
    "\n"
    "  -o OUT.xlf         write here (default: standard output); replaced whole\n"
    "  --xliff 2.0|1.2    the XLIFF version (default 2.0)\n"
    "  --merge DICT.xlf   keep the source and target of every unit of DICT that a\n"
    "                     code uses; units nothing uses are left out (orvane\n"
    "                     check lists them)\n"
    "  --source-lang L    the source language (default: DICT's, else en)\n"
    "  --lang ID          the target language (default: DICT's, else none)\n"
    "\n"
    "Example: orvane extract --merge fr.xlf -o fr.xlf examples/project examples/Modeles\n"
    "\n"
    "Exit codes: 0 written, 1 a file that does not parse or an output that cannot\n"
    "be written, 2 bad usage.\n",
    runExtract,
    kNeedsNothing};

}  // namespace orvane::tool
