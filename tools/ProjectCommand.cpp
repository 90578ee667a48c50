// orvane project: the whole road from a data file to an output document
// (ORVANE_InitialisationXML, ORVANE_OuvertureTraductionXML, ORVANE_ProjectionXML),
// or a batch of data files, formats and languages (see Batch.h).
#include "tools/CodeScan.h"
#include "tools/Diagnosis.h"
#include "tools/Library.h"
#include "tools/Scratch.h"
#include "tools/Untranslated.h"
#include "tools/WorkflowTool.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace orvane::tool {
namespace {

bool parseFormat(const std::string &text, int &o_format) {
    char *end = nullptr;
    const long format = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || format <= 0 || format > 32767) return false;
    o_format = static_cast<int>(format);
    return true;
}

struct BatchRequest {
    std::vector<std::string> sources;
    std::vector<int> formats;
    bool expert = false;
    bool json = false;
    std::string pattern;
    int jobs = 0;
    OpeningOptions options;
};

int projectOne(Tool &tool, const BatchRequest &request, const std::string &argument, const std::string &output) {
    OpenedSource source;
    source.shown = shownName(argument);
    std::string error, target;
    if (!inputPath(argument, ".xml", source.path, error))
        return printFailure({"cannot open " + source.shown, error, "", ""});
    OutputArgument destination(output, ".out");
    if (!destination.path(target, error)) return printFailure({"cannot project " + source.shown, error, "", ""});
    warnWithoutLanguage(tool, "project");
    if (!initialiseWorkflow(tool, request.options)) return kFailed;
    Failure failure;
    if (!openSource(tool, request.options, source, failure)) return printFailure(failure);
    const int format = request.formats.front();
    if (!projectFormat(tool, request.options, source, format, request.expert, target, shownName(output, true), failure))
        return printFailure(failure);
    if (!destination.deliver(error)) return printFailure({"cannot project " + source.shown, error, "", ""});
    const TemplateEntry *entry = templateBehind(tool, request.options, source, format);
    if (!destination.toStandardOutput())
        inform(output + ": format " + std::to_string(format) + (entry != nullptr ? " from " + entry->name : ""));
    std::vector<std::string> inputs = {source.path};
    if (entry != nullptr) inputs.push_back(entry->path);
    warnUntranslated(tool, source.shown, inputs, fileMayHoldCodes(target));
    return kOk;
}

int runProject(Tool &tool, Arguments &arguments) {
    BatchRequest request;
    std::string error, output, jobs;
    if (!takeOpeningOptions(arguments, request.options, error)) return usageError(kProjectCommand, error);
    request.expert = takeFlag(arguments, "--expert");
    request.json = takeFlag(arguments, "--json");
    std::vector<std::string> formats;
    if (!takeOptions(arguments, "--format", formats, error)) return usageError(kProjectCommand, error);
    const bool hasOutput =
        takeOption(arguments, "-o", output, error) || takeOption(arguments, "--output", output, error);
    if (!error.empty()) return usageError(kProjectCommand, error);
    const bool hasJobs = takeOption(arguments, "-j", jobs, error) || takeOption(arguments, "--jobs", jobs, error);
    if (!error.empty()) return usageError(kProjectCommand, error);
    const bool hasPattern = takeOption(arguments, "--name", request.pattern, error);
    if (!error.empty()) return usageError(kProjectCommand, error);
    if (const std::string *option = strayOption(arguments))
        return usageError(kProjectCommand, "unknown option " + *option);
    if (formats.empty()) return usageError(kProjectCommand, "needs --format N");
    for (const std::string &text : formats) {
        int format = 0;
        if (!parseFormat(text, format))
            return usageError(kProjectCommand, "--format needs a format number, not " + text);
        request.formats.push_back(format);
    }
    if (!hasOutput) return usageError(kProjectCommand, "needs -o TARGET (or -o DIR for several outputs)");
    if (arguments.empty()) return usageError(kProjectCommand, "needs a source file");
    if (hasJobs) {
        char *end = nullptr;
        long count = std::strtol(jobs.c_str(), &end, 10);
        if (jobs.empty() || *end != '\0' || count < 1 || count > 1024)
            return usageError(kProjectCommand, "-j needs a number of workers from 1 to 1024, not " + jobs);
        request.jobs = static_cast<int>(count);
    }
    request.sources = arguments;

    const bool batch = arguments.size() > 1 || isFolder(arguments[0]) || request.formats.size() > 1 ||
                       tool.settings.languages.size() > 1 || isFolder(output) || output.back() == '/' || hasJobs ||
                       hasPattern || request.json;
    int status = kOk;
    for (const std::string &language : tool.settings.languages)
        if ((status = applyLanguage(tool, language)) != kOk) return status;
    if (tool.language.empty() && (!tool.settings.backup.empty() || !tool.settings.dictionaries.empty()))
        return usageError(kProjectCommand, "--backup and --dict need --lang");
    if (!tool.settings.languages.empty()) {
        // The first language is the current one while the dictionaries are
        // added: a dictionary that declares none counts for it.
        if ((status = applyLanguage(tool, tool.language)) != kOk) return status;
        if ((status = addDictionaries(tool, tool.settings.languages)) != kOk) return status;
    }
    if (batch) return usageError(kProjectCommand, "projects one data file into one format");
    return projectOne(tool, request, arguments[0], output);
}

}  // namespace

const Command kProjectCommand = {
    "project",
    "project SOURCE --format N [--expert] -o TARGET",
    "project a data file into an output format through its template",
    "usage: orvane [--lang ID --dict FILE.xlf ...] project SOURCE --format N [--expert] -o TARGET\n"
    "              [--validate] [--version V --type T]\n"
    "\n"
    "Runs the whole road: reads the templates of Modeles/, translates SOURCE and\n"
    "its templates into the work folder in the --lang language, and applies the\n"
    "template of format N (see `orvane formats`) to the translated source,\n"
    "writing TARGET with CR LF line ends. The template's picture, if it names\n"
    "one, is copied beside TARGET. TARGET is replaced; it may not name SOURCE or\n"
    "its translated copy. SOURCE and TARGET may be -.\n"
    "\n"
    "  --expert         pass mode \"Expert\" to the template (default \"Client\")\n"
    "  --validate       validate the translated copies against their DTD\n"
    "  --version V --type T\n"
    "                   the source's version and file type, instead of its header\n"
    "\n"
    "Example: orvane --lang fr --dict fr.xlf project survey.xml --format 1 -o survey.fr.html\n"
    "\n"
    "Exit codes: 0 written, 1 failed (the message says why, with the library's\n"
    "code), 2 bad usage.\n",
    runProject,
    kNeedsLibrary | kManagesLanguages | kUsesWorkflow};

}  // namespace orvane::tool
