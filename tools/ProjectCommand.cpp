// orvane project: the whole road from a data file to an output document
// (ORVANE_InitialisationXML, ORVANE_OuvertureTraductionXML, ORVANE_ProjectionXML).
#include "tools/WorkflowTool.h"

#include <cstdio>
#include <cstdlib>

namespace orvane::tool {
namespace {

int runProject(Tool &tool, Arguments &arguments) {
    OpeningOptions options;
    std::string error, formatText, target;
    if (!takeOpeningOptions(arguments, options, error)) return usageError(kProjectCommand, error);
    const bool expert = takeFlag(arguments, "--expert");
    if (!takeOption(arguments, "--format", formatText, error))
        return usageError(kProjectCommand, error.empty() ? "needs --format N" : error);
    if (!takeOption(arguments, "-o", target, error) && error.empty()) takeOption(arguments, "--output", target, error);
    if (!error.empty()) return usageError(kProjectCommand, error);
    if (target.empty()) return usageError(kProjectCommand, "needs -o TARGET");
    for (const std::string &argument : arguments)
        if (argument.size() > 1 && argument[0] == '-') return usageError(kProjectCommand, "unknown option " + argument);
    if (arguments.size() != 1) return usageError(kProjectCommand, "needs one source file");
    char *end = nullptr;
    const long format = std::strtol(formatText.c_str(), &end, 10);
    if (formatText.empty() || *end != '\0' || format <= 0 || format > 32767)
        return usageError(kProjectCommand, "--format needs a format number, not " + formatText);

    const std::string &source = arguments[0];
    short formats[22] = {};
    int opened = initialiseAndOpen(tool, source, options, formats);
    if (opened != kOk) return opened;
    T_ErrorReport report{};
    if (!tool.api.ProjectionXML(target.c_str(), static_cast<int>(format), expert ? 1 : 0, &report)) {
        std::string known;
        for (int i = 0; i < formats[1] && i < 20; ++i)
            known += (known.empty() ? "" : ", ") + std::to_string(formats[2 + i]);
        return fail(kFailed, "cannot project " + source + " into " + target + ": " + describe(report) +
                                 " (possible formats: " + (known.empty() ? "none" : known) + ")");
    }
    const std::string modele = templateBehind(tool, source, options, formats[0], static_cast<int>(format));
    std::printf("%s: format %ld%s%s\n", target.c_str(), format, modele.empty() ? "" : " from ", modele.c_str());
    return kOk;
}

}  // namespace

const Command kProjectCommand = {
    "project", "project SOURCE --format N [--expert] -o TARGET",
    "project a data file into an output format through its template",
    "usage: orvane [--lang ID --dict FILE.xlf ...] project SOURCE --format N [--expert] -o TARGET\n"
    "              [--validate] [--version V --type T]\n"
    "\n"
    "Runs the whole road: reads the templates of Modeles/, translates SOURCE and\n"
    "its templates into Work/ in the --lang language, and applies the template\n"
    "of format N (see `orvane formats`) to the translated source, writing TARGET\n"
    "with CR LF line ends. The template's picture, if it names one, is copied\n"
    "beside TARGET. TARGET is replaced; it may not name SOURCE or its\n"
    "translated copy.\n"
    "\n"
    "  --expert         pass mode \"Expert\" to the template (default \"Client\")\n"
    "  --validate       validate the translated copies against their DTD\n"
    "  --version V --type T\n"
    "                   the source's version and file type, instead of its header\n"
    "\n"
    "Exit codes: 0 written, 1 failed (the message gives the library's code),\n"
    "2 bad usage.\n",
    runProject};

}  // namespace orvane::tool
