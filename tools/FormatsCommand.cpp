// orvane formats: the output formats possible for a source, with the
// template behind each (ORVANE_InitialisationXML, ORVANE_OuvertureTraductionXML).
#include "tools/Diagnosis.h"
#include "tools/Library.h"
#include "tools/Scratch.h"
#include "tools/WorkflowTool.h"

#include <cstdio>

namespace orvane::tool {
namespace {

// Checks the command line first, then opens the source against the catalogue and prints one line
// per possible format. The options are taken out before the arguments are counted, so that a valid
// line leaves one argument, the source.
int runFormats(Tool &tool, Arguments &arguments) {
    OpeningOptions options;
    std::string error;
    if (!takeOpeningOptions(arguments, options, error)) return usageError(kFormatsCommand, error);
    if (const std::string *option = strayOption(arguments))
        return usageError(kFormatsCommand, "unknown option " + *option);
    if (arguments.size() != 1) return usageError(kFormatsCommand, "needs one source file");
    OpenedSource source;
    // The name for messages is kept apart from the path, since for standard input the path is that
    // of a copy. It is set first because the failure just below already needs it.
    source.shown = shownName(arguments[0]);
    if (!inputPath(arguments[0], ".xml", source.path, error))
        return printFailure({"cannot open " + source.shown, error, "", ""});
    // A warning and no more: the run goes on without --lang.
    warnWithoutLanguage(tool, "formats");
    // The catalogue has to be built before the source is opened, as the formats come from matching
    // the source with its templates. No failure line is added here.
    if (!initialiseWorkflow(tool, options)) return kFailed;
    Failure failure;
    // Fills source.formats, printed below as the file type and the number of formats, and what
    // listed() goes through.
    if (!openSource(tool, options, source, failure)) return printFailure(failure);
    // The templates are named from the catalogue's own files, which are small:
    // the source is not read again for each format.
    std::string listing = source.shown + ": type " + std::to_string(source.formats[0]) + ", " +
                          std::to_string(source.formats[1]) + (source.formats[1] == 1 ? " format\n" : " formats\n");
    for (int format : source.listed()) {
        // A null entry does not drop the format: its number is still listed, with "?" for the
        // template.
        const TemplateEntry *entry = templateBehind(tool, options, source, format);
        char line[64];
        // Format 1 gives two blanks, "1" and four blanks, so names start in the eighth column. A
        // number of more than four digits pushes the name to the right and is not cut.
        std::snprintf(line, sizeof line, "  %-4d ", format);
        listing += line + (entry != nullptr ? entry->name : std::string("?")) + "\n";
    }
    // The listing goes out in one piece, once it is complete, and a failed write ends in a failure
    // line instead of kOk.
    if (!writeStandardOutput(listing, error)) return printFailure({"cannot list the formats", error, "", ""});
    return kOk;
}

}  // namespace

// The flags at the end steer run() in Main.cpp: the library is loaded and the language applied
// before runFormats is called. With kUsesWorkflow, --trace leaves the work folder where it is
// instead of moving it to a private one.
const Command kFormatsCommand = {
    "formats",
    "formats SOURCE [--validate] [--version V --type T]",
    "list the output formats possible for a data file",
    "usage: orvane [--lang ID --dict FILE.xlf ...] formats SOURCE [--validate] [--version V --type T]\n"
    "\n"
    "Reads the templates of the installation's Modeles/ (every *.xsl with an\n"
    "XML_InfosGenerales header), translates SOURCE and the templates of its file\n"
    "type and version into the work folder in the --lang language, and lists\n"
    "the output formats possible for it, in catalogue order, each with its\n"
    "template (SOURCE may be -):\n"
    "\n"
    "    project.xml: type 10, 2 formats\n"
    "      1    report-html.xsl\n"
    "      2    summary-text.xsl\n"
    "\n"
    "  --validate       validate the translated copies against their DTD (a\n"
    "                   relative DTD path is looked up beside the copy, in the\n"
    "                   work folder)\n"
    "  --version V --type T\n"
    "                   the source's version and file type, instead of its header\n"
    "\n"
    "When no format is possible the message says why: an empty Modeles/, a data\n"
    "file without a header, or no template of its type and version (with the\n"
    "templates considered).\n"
    "\n"
    "Example: orvane --lang fr --dict demo.fr.xlf formats examples/project/survey.xml\n"
    "\n"
    "Exit codes: 0 listed, 1 failed (the message says why, with the library's\n"
    "code), 2 bad usage.\n",
    runFormats,
    kNeedsLibrary | kNeedsLanguage | kUsesWorkflow};

}  // namespace orvane::tool
