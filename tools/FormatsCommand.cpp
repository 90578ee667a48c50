// orvane formats: the output formats possible for a source, with the
// template behind each (ORVANE_InitialisationXML, ORVANE_OuvertureTraductionXML).
#include "tools/WorkflowTool.h"

#include <cstdio>

namespace orvane::tool {
namespace {

int runFormats(Tool &tool, Arguments &arguments) {
    OpeningOptions options;
    std::string error;
    if (!takeOpeningOptions(arguments, options, error)) return usageError(kFormatsCommand, error);
    for (const std::string &argument : arguments)
        if (argument.size() > 1 && argument[0] == '-') return usageError(kFormatsCommand, "unknown option " + argument);
    if (arguments.size() != 1) return usageError(kFormatsCommand, "needs one source file");
    const std::string &source = arguments[0];
    short formats[22] = {};
    int opened = initialiseAndOpen(tool, source, options, formats);
    if (opened != kOk) return opened;
    std::printf("%s: type %d, %d format%s\n", source.c_str(), formats[0], formats[1], formats[1] == 1 ? "" : "s");
    for (int i = 0; i < formats[1] && i < 20; ++i) {
        const int format = formats[2 + i];
        const std::string modele = templateBehind(tool, source, options, formats[0], format);
        std::printf("  %-4d %s\n", format, modele.empty() ? "?" : modele.c_str());
    }
    return kOk;
}

}  // namespace

const Command kFormatsCommand = {
    "formats", "formats SOURCE [--validate] [--version V --type T]", "list the output formats possible for a data file",
    "usage: orvane [--lang ID --dict FILE.xlf ...] formats SOURCE [--validate] [--version V --type T]\n"
    "\n"
    "Reads the templates of the installation's Modeles/ (every *.xsl with an\n"
    "XML_InfosGenerales header), translates SOURCE and the templates of its file\n"
    "type and version into Work/ in the --lang language, and lists the output\n"
    "formats possible for it, in catalogue order, each with its template:\n"
    "\n"
    "    project.xml: type 10, 2 formats\n"
    "      1    report-html.xsl\n"
    "      2    summary-text.xsl\n"
    "\n"
    "  --validate       validate the translated copies against their DTD (a\n"
    "                   relative DTD path is looked up beside the copy, in Work/)\n"
    "  --version V --type T\n"
    "                   the source's version and file type, instead of its header\n"
    "\n"
    "Exit codes: 0 listed, 1 failed (the message gives the library's code),\n"
    "2 bad usage.\n",
    runFormats};

}  // namespace orvane::tool
