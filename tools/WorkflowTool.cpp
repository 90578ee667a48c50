/*
 * Opens a source document in the library's workflow, projects it into one of its formats, and
 * turns the library's error codes into a cause and a remedy. The catalogue has to be initialised
 * first, then openSource fills the formats of an OpenedSource, and projectFormat works on what was
 * opened. Explanations are sought only after a refusal, by examining the source, the templates and
 * the translated copies again. Type and version come from the options when given, otherwise from
 * what the opening or the source's header says, and they select the templates concerned.
 */
#include "tools/WorkflowTool.h"

#include "tools/Diagnosis.h"
#include "tools/Library.h"
#include "tools/XmlFiles.h"

#include <cstdlib>

namespace orvane::tool {
namespace {

// The name of the source's translated copy in this run's folder of the work folder.
const char kSourceCopy[] = "XML_TMP_TRADSOURCE.TRD.";

// The catalogue of the installation, each template read once, when needed.
Catalogue &installedCatalogue(const Tool &tool) {
    // Built by the first call and kept for the whole process: the folder of that first tool stays
    // in force, even if a later call passes a tool with another installDir.
    static Catalogue catalogue(tool.installDir + "Modeles/");
    return catalogue;
}

bool parseInt(const std::string &text, int &value) {
    if (text.empty()) return false;
    char *end = nullptr;
    // end shows where the number stopped: "12a" leaves it on the a and is refused. A leading sign
    // or blank is accepted, as strtol does.
    long number = std::strtol(text.c_str(), &end, 10);
    // The lower bound is written as a subtraction because 2147483648 does not fit a 32-bit long.
    // On a refusal value keeps what it had.
    if (*end != '\0' || number < -2147483647L - 1 || number > 2147483647L) return false;
    value = static_cast<int>(number);
    return true;
}

std::string upperCased(std::string i_text) {
    // ASCII letters only, so the file names built from it do not vary with the locale.
    for (char &c : i_text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return i_text;
}

// The option wins, then the type the opening put in formats[0], then the header's. 0 stands for an
// unknown type, and is also what formats[0] holds when the opening gave none.
int typeOf(const OpeningOptions &options, const OpenedSource &source) {
    int type = 0;
    if (!options.type.empty() && parseInt(options.type, type)) return type;
    if (source.formats[0] != 0) return source.formats[0];
    return source.header().hasType ? source.header().type : 0;
}

// The first line libxml2 gives when the copy is read with its DTD, empty
// when it follows it.
std::string validityProblem(const std::string &i_copy) {
    XmlError error;
    Document document = parseFile(i_copy, error, kParseOptions | XML_PARSE_DTDLOAD | XML_PARSE_DTDVALID);
    // The error decides, not the document: a copy that breaks its DTD can still be parsed into a
    // tree.
    return error.found() ? error.text() : std::string();
}

// The translated copies the opening writes: the source's, then those of the
// templates of its type and version.
std::vector<std::pair<std::string, std::string>> copiesOf(const Tool &tool, const OpeningOptions &options,
                                                          const OpenedSource &source) {
    std::vector<std::pair<std::string, std::string>> copies = {
        {translatedCopyOf(tool, nullptr), "the translated copy of " + source.shown}};
    const std::string version = versionOf(options, source);
    for (const TemplateEntry &entry : catalogueOf(tool))
        if (entry.leftOut.empty() && static_cast<short>(entry.type) == static_cast<short>(typeOf(options, source)) &&
            versionNumber(entry.version) == versionNumber(version))
            copies.push_back({translatedCopyOf(tool, &entry), "the translated copy of the template " + entry.name});
    return copies;
}

// The report's description is filled in from the start. The cases add a why and a remedy where a
// cause can be found, and otherwise leave them empty, so the caller still has the library's code
// to show.
Failure explainOpening(const Tool &tool, const std::string &i_what, const T_ErrorReport &i_report,
                       const OpeningOptions &options, const OpenedSource &source) {
    Failure failure{i_what, "", "", describe(i_report)};
    const std::string work = workFolder(tool);
    switch (i_report.m_iCode) {
    case XML_ERR_FICHIER_MAL_FORME: {
        // The first cause found stands: a refused reference, then the source itself, then the
        // matching templates. The source comes before the templates because it is the file the
        // user most likely can correct.
        failure.why = refusedReference(source.shown);
        if (failure.why.empty()) failure.why = malformedFile(source.path, source.shown);
        const std::string version = versionOf(options, source);
        for (const TemplateEntry &entry : catalogueOf(tool))
            if (failure.why.empty() && entry.leftOut.empty() &&
                static_cast<short>(entry.type) == static_cast<short>(typeOf(options, source)) &&
                versionNumber(entry.version) == versionNumber(version))
                failure.why = malformedFile(entry.path, "the template " + entry.name);
        if (!failure.why.empty()) failure.remedy = "correct it and run again";
        break;
    }
    case XML_ERR_CREATION_FICHIER_CIBLE: {
        // This run's folder of the work folder, when it could be made.
        const std::string run = runFolder(tool);
        // With no run folder, the path is tried in the work folder itself. For fr the name ends in
        // XML_TMP_TRADSOURCE.TRD.fr, the same one translatedCopyOf builds.
        std::string why = unwritableOutput((run.empty() ? work : run) + kSourceCopy + tool.language);
        failure.why = "the translated copies cannot be written into the work folder " + work +
                      (why.empty() ? std::string() : ": " + why);
        failure.remedy = "create it and let it be written, or give a folder of your own with --work DIR";
        break;
    }
    case XML_ERR_FICHIER_TRADUIT_MAL_FORME:
        for (const auto &copy : copiesOf(tool, options, source)) {
            // Copies that were not written are passed over, and once one problem is known the rest
            // are not examined.
            if (!failure.why.empty() || !isRegularFile(copy.first)) continue;
            // A copy is tested for being cut short only when it is malformed; a well-formed one
            // can still break its DTD, which is looked at when validation was asked for.
            std::string incomplete =
                malformedFile(copy.first, copy.second).empty() ? std::string() : incompleteOutput(copy.first);
            if (!incomplete.empty()) {
                failure.why = incomplete;
                failure.remedy = "free some space and run again";
            } else if (options.validate) {
                std::string invalid = validityProblem(copy.first);
                if (!invalid.empty()) {
                    failure.why = copy.second + " does not follow its DTD (" + invalid + ")";
                    failure.remedy = "correct the document, or put its DTD in the work folder " + work +
                                     " when it names it by a relative path";
                }
            }
        }
        break;
    case XML_ERR_AUCUN_FORMAT_POSSIBLE: {
        const SourceHeader &header = source.header();
        const bool given = !options.type.empty();
        failure.why = whyNoFormat(catalogueOf(tool), tool.installDir + "Modeles/", source.shown,
                                  given || header.hasType, typeOf(options, source), versionOf(options, source));
        // Without a usable type from the options, the opening or the header, the remedy is to give
        // one. With a type known, an empty why means the catalogue shows no obstacle, which leaves
        // the translation of the templates as the cause; otherwise a template has to be added.
        if (!given && (!header.hasType || typeOf(options, source) == 0))
            failure.remedy = "give its version and type with --version V --type T";
        else if (failure.why.empty())
            failure.why = "no template of its type and version translated into " +
                          (tool.language.empty() ? std::string("the current language") : tool.language);
        else failure.remedy = "add a template of that type and version to " + tool.installDir + "Modeles/";
        break;
    }
    case XML_RETOUR_NOK: {
        // This code names no cause of its own, so the first message the library gave is used, if
        // there is one.
        std::string message = firstLibraryMessage();
        if (!message.empty()) failure.why = "the translation stopped (" + message + ")";
        break;
    }
    default:
        break;
    }
    return failure;
}

}  // namespace

std::vector<int> OpenedSource::listed() const {
    std::vector<int> list;
    // formats[1] is the count and the numbers start at formats[2]: {3, 2, 101, 102} gives 101 and
    // 102. At most 20 are taken, whatever the count says, so nothing past index 21 is read.
    for (int i = 0; i < formats[1] && i < 20; ++i) list.push_back(formats[2 + i]);
    return list;
}

const SourceHeader &OpenedSource::header() const {
    // Read on first use and kept, since several explanations ask for it. The path must be set
    // before that first call; changing it later does not refresh the header.
    if (!m_bHeaderRead) m_header = readSourceHeader(path);
    m_bHeaderRead = true;
    return m_header;
}

// Takes its options out of arguments, leaving the others for the command. error must come in
// empty, because it is what tells a missing value from an option that is simply absent: takeOption
// answers false for both.
bool takeOpeningOptions(Arguments &arguments, OpeningOptions &options, std::string &error) {
    options.validate = takeFlag(arguments, "--validate");
    takeOption(arguments, "--version", options.version, error);
    if (!error.empty()) return false;
    takeOption(arguments, "--type", options.type, error);
    if (!error.empty()) return false;
    int type = 0;
    if (!options.type.empty() && !parseInt(options.type, type)) {
        error = "--type needs a number, not " + options.type;
        return false;
    }
    // True when exactly one of the two is given. Once this has passed, a non-empty type implies a
    // version, which is why the other functions test the type alone.
    if (options.version.empty() != options.type.empty()) {
        error = "--version and --type go together";
        return false;
    }
    return true;
}

// The reverse of takeOpeningOptions: parsing the list built here gives the same options again.
std::vector<std::string> openingArguments(const OpeningOptions &options) {
    std::vector<std::string> arguments;
    if (options.validate) arguments.push_back("--validate");
    if (!options.type.empty())
        arguments.insert(arguments.end(), {"--version", options.version, "--type", options.type});
    return arguments;
}

// Prints its own failure, unlike openSource and projectFormat, which hand theirs back for the
// caller to print.
bool initialiseWorkflow(Tool &tool, const OpeningOptions &options) {
    T_ErrorReport report{};
    if (initialiseCatalogue(tool, options.validate, report)) return true;
    printFailure({"cannot read the templates of " + tool.installDir + "Modeles/", "", "", describe(report)});
    return false;
}

bool openSource(Tool &tool, const OpeningOptions &options, OpenedSource &io_source, Failure &o_failure) {
    const std::string what =
        "cannot open " + io_source.shown + (tool.language.empty() ? std::string() : " in " + tool.language);
    // Checked before the library is called, so that a wrong path gets a plain answer instead of an
    // error code.
    std::string unreadable = unreadableFile(io_source.path);
    if (!unreadable.empty()) {
        o_failure = {what, unreadable, "check the path", ""};
        return false;
    }
    T_ErrorReport report{};
    int answer = 0;
    clearLibraryMessages();
    if (!options.type.empty()) {
        int type = 0;
        // The answer can be ignored because takeOpeningOptions has already refused a type that is
        // not a number.
        parseInt(options.type, type);
        answer = tool.api.OuvertureTraductionExXML(io_source.path.c_str(), io_source.formats, options.version.c_str(),
                                                   &type, &report);
    } else {
        answer = tool.api.OuvertureTraductionXML(io_source.path.c_str(), io_source.formats, &report);
    }
    if (answer) return true;
    // Built right after the refusal, while the library's messages and the copies in the run folder
    // still belong to this opening.
    o_failure = explainOpening(tool, what, report, options, io_source);
    return false;
}

// The library is given no source here: it projects what was opened before, so openSource must have
// succeeded first. The options and source passed in serve only to word a failure.
bool projectFormat(Tool &tool, const OpeningOptions &options, const OpenedSource &source, int format, bool expert,
                   const std::string &target, const std::string &shownTarget, Failure &o_failure) {
    T_ErrorReport report{};
    clearLibraryMessages();
    if (tool.api.ProjectionXML(target.c_str(), format, expert ? 1 : 0, &report)) return true;
    const std::string what = "cannot project " + source.shown + " into " + shownTarget + " (format " +
                             std::to_string(format) + (tool.language.empty() ? std::string() : ", " + tool.language) +
                             ")";
    o_failure = {what, "", "", describe(report)};
    // Null when the catalogue has no template for this format; the messages then say "the
    // template" without a name.
    const TemplateEntry *entry = templateBehind(tool, options, source, format);
    const std::string sheet = entry != nullptr ? "the template " + entry->name : "the template";
    switch (report.m_iCode) {
    case XML_ERR_FORMAT_CHOISI_NON_SOUTENU:
        o_failure.why = source.shown + " (type " + std::to_string(typeOf(options, source)) + ", version " +
                        versionOf(options, source) + ") has no format " + std::to_string(format) +
                        "; its formats are " + formatsWithTemplates(tool, options, source);
        o_failure.remedy = "choose one of them";
        break;
    case XML_ERR_PROJECTION_INTERNE: {
        // An unwritable target is ruled out first, as it would otherwise be blamed on the
        // template.
        if (!unwritableOutput(target).empty()) {
            explainOutput(o_failure, target, false);
            break;
        }
        std::string message = firstLibraryMessage();
        o_failure.why = "applying " + sheet + " to " + source.shown + " failed" +
                        (message.empty() ? std::string() : " (" + message + ")");
        break;
    }
    case XML_ERR_CREATION_FICHIER_CIBLE:
        // The target stays as it was: an empty result is not written, nor is
        // one the disk did not take whole.
        if (!unwritableOutput(target).empty()) explainOutput(o_failure, target, false);
        else
            o_failure.why = sheet + " wrote nothing for " + source.shown + ", or writing " + shownTarget +
                            " did not complete (the disk may be full, or a quota or a file size limit was reached)";
        break;
    case XML_ERR_OUVERTURE_FICHIER_TRADUIT:
        o_failure.why =
            "the translated copy of " + source.shown + " is gone from this run's work folder " + runFolder(tool);
        o_failure.remedy = "open " + source.shown + " again";
        break;
    case XML_ERR_PARAMETRE:
        o_failure.why = shownTarget +
                        " names a file the projection must not write (the data file, its translated copy or a file "
                        "of the installation)";
        o_failure.remedy = "choose another target";
        break;
    default:
        break;
    }
    return false;
}

std::string translatedCopyOf(const Tool &tool, const TemplateEntry *i_pTemplate) {
    // This process's run folder of the work folder, where the library wrote them.
    const std::string work = runFolder(tool);
    if (i_pTemplate == nullptr) return work + kSourceCopy + tool.language;
    // The dot is added before the capitals and the language after, so the language keeps its case:
    // page.xsl in fr gives PAGE.XSL.fr.
    return work + upperCased(i_pTemplate->name + ".") + tool.language;
}

// The reference stays valid until the process ends, as the catalogue behind it is static.
const std::vector<TemplateEntry> &catalogueOf(const Tool &tool) { return installedCatalogue(tool).entries(); }

std::string versionOf(const OpeningOptions &options, const OpenedSource &source) {
    // Tests the type, not the version, because the two options are accepted only as a pair.
    if (!options.type.empty()) return options.version;
    return source.header().version;
}

const TemplateEntry *templateBehind(const Tool &tool, const OpeningOptions &options, const OpenedSource &source,
                                    int format) {
    return installedCatalogue(tool).templateFor(format, typeOf(options, source), versionOf(options, source));
}

std::string formatsWithTemplates(const Tool &tool, const OpeningOptions &options, const OpenedSource &source) {
    std::string text;
    for (int format : source.listed()) {
        const TemplateEntry *entry = templateBehind(tool, options, source, format);
        // A format without a template is still listed, with a question mark: "101 (page.xsl), 102
        // (?)".
        text += (text.empty() ? "" : ", ") + std::to_string(format) + " (" + (entry ? entry->name : "?") + ")";
    }
    return text.empty() ? "none" : text;
}

}  // namespace orvane::tool
