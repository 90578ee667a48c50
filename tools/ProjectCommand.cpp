// orvane project: the whole road from a data file to an output document
// (ORVANE_InitialisationXML, ORVANE_OuvertureTraductionXML, ORVANE_ProjectionXML),
// or a batch of data files, formats and languages (see Batch.h).
#include "tools/Batch.h"
#include "tools/CodeScan.h"
#include "tools/Diagnosis.h"
#include "tools/Library.h"
#include "tools/Scratch.h"
#include "tools/Untranslated.h"
#include "tools/WorkflowTool.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace orvane::tool {
namespace {

// Takes the whole text or nothing: strtol() stops at the x of "12x", so *end is not the terminator
// and the text is refused. An empty text would pass that test, hence the separate check. A number
// too large for long comes back as LONG_MAX, which the upper limit refuses. o_format is written on
// success alone.
bool parseFormat(const std::string &text, int &o_format) {
    char *end = nullptr;
    const long format = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || format <= 0 || format > 32767) return false;
    o_format = static_cast<int>(format);
    return true;
}

// "K/N" with 1 <= K <= N.
bool parseShard(const std::string &text, int &o_shard, int &o_shards) {
    // "2/4" gives shard 2 of 4. The cut is at the first slash, so "1/2/3" leaves "2/3" as the
    // second part, and strtol() stops at its slash.
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos) return false;
    char *end = nullptr;
    const std::string first = text.substr(0, slash), second = text.substr(slash + 1);
    const long shard = std::strtol(first.c_str(), &end, 10);
    // The digit test refuses the leading blanks and signs that strtol() would skip, as in "+2/4".
    // end points into first here and into second after the next call, so each result must be
    // checked before the following strtol().
    if (first.empty() || *end != '\0' || !std::isdigit(static_cast<unsigned char>(first[0]))) return false;
    const long shards = std::strtol(second.c_str(), &end, 10);
    if (second.empty() || *end != '\0' || !std::isdigit(static_cast<unsigned char>(second[0]))) return false;
    // With 1 <= shard <= shards <= 1000000 both values fit an int, which makes the casts below
    // exact. A value that overflowed long is caught here too.
    if (shard < 1 || shards > 1000000 || shard > shards) return false;
    o_shard = static_cast<int>(shard);
    o_shards = static_cast<int>(shards);
    return true;
}

// Projects one source into one format, each step needing the one before it: the paths, the
// workflow, the opened source, what is to be said later, the projection, the delivery, the
// warning. The first step that fails ends the run with its own message, and the request's first
// format is the one used.
int projectOne(Tool &tool, const BatchRequest &request, const std::string &argument, const std::string &output) {
    OpenedSource source;
    source.shown = shownName(argument);
    std::string error, target;
    // For "-" this reads standard input to its end into a temporary file, so source.path is a real
    // file from here on, while source.shown keeps the name given for the messages.
    if (!inputPath(argument, ".xml", source.path, error))
        return printFailure({"cannot open " + source.shown, error, "", ""});
    // Must live to the end of the function: for "-" its destructor gives up the temporary file
    // behind target, which fileMayHoldCodes() still reads after the delivery.
    OutputArgument destination(output, ".out");
    if (!destination.path(target, error)) return printFailure({"cannot project " + source.shown, error, "", ""});
    warnWithoutLanguage(tool, "project");
    if (!initialiseWorkflow(tool, request.options)) return kFailed;
    Failure failure;
    if (!openSource(tool, request.options, source, failure)) return printFailure(failure);
    // runProject() sends a request with several formats to the batch and refuses one with none, so
    // front() is the one format there is.
    const int format = request.formats.front();
    // What is said after the projection is read before it: the projection
    // frees a large tree, whose blocks glibc merges at the next large
    // allocation, which a parse after it would pay for.
    const TemplateEntry *entry = templateBehind(tool, request.options, source, format);
    // Stays empty without a language, which also silences the warning at the end: nothing was to
    // be translated, so codes left in the text are expected.
    UntranslatedCodes codes;
    if (!tool.language.empty()) {
        // Each input is paired with its translated copy: the source first, then the template when
        // one was found for the format. A null entry stands for the source in translatedCopyOf().
        std::vector<TranslatedFile> inputs = {{source.path, translatedCopyOf(tool, nullptr)}};
        if (entry != nullptr) inputs.push_back({entry->path, translatedCopyOf(tool, entry)});
        codes = untranslatedCodes(tool, inputs);
    }
    if (!projectFormat(tool, request.options, source, format, request.expert, target, shownName(output, true), failure))
        return printFailure(failure);
    // For a named TARGET the projection has already written the file itself and this does nothing;
    // for "-" it copies the finished document to standard output. Since it follows the check of
    // projectFormat(), a failed projection sends no partial document there.
    if (!destination.deliver(error)) return printFailure({"cannot project " + source.shown, error, "", ""});
    // The notice names the template when there is one; entry may be null even though the
    // projection succeeded.
    if (!destination.toStandardOutput())
        inform(output + ": format " + std::to_string(format) + (entry != nullptr ? " from " + entry->name : ""));
    // Codes left in the inputs that the output does not show are no concern.
    if (!codes.ids.empty() && fileMayHoldCodes(target)) warnUntranslated(tool, source.shown, codes);
    return kOk;
}

// Reads the command line, decides between one projection and a batch, and sets up the languages
// for either. The options are taken out of arguments one after another and what remains is the
// list of sources, so strayOption() has to come after the last of them. A new option must be taken
// before that call, or it is reported as unknown.
int runProject(Tool &tool, Arguments &arguments) {
    BatchRequest request;
    std::string error, output, jobs;
    if (!takeOpeningOptions(arguments, request.options, error)) return usageError(kProjectCommand, error);
    request.expert = takeFlag(arguments, "--expert");
    request.json = takeFlag(arguments, "--json");
    request.listUnits = takeFlag(arguments, "--list-units");
    std::vector<std::string> formats;
    if (!takeOptions(arguments, "--format", formats, error)) return usageError(kProjectCommand, error);
    // The long spelling is looked for only when -o did not give a value. takeOption() tells a bad
    // option through error, so a false result alone does not mean that the option is absent; the
    // check that follows each call tells the two apart.
    const bool hasOutput =
        takeOption(arguments, "-o", output, error) || takeOption(arguments, "--output", output, error);
    if (!error.empty()) return usageError(kProjectCommand, error);
    const bool hasJobs = takeOption(arguments, "-j", jobs, error) || takeOption(arguments, "--jobs", jobs, error);
    if (!error.empty()) return usageError(kProjectCommand, error);
    const bool hasPattern = takeOption(arguments, "--name", request.pattern, error);
    if (!error.empty()) return usageError(kProjectCommand, error);
    std::string shard;
    const bool hasShard = takeOption(arguments, "--shard", shard, error);
    if (!error.empty()) return usageError(kProjectCommand, error);
    if (hasShard && !parseShard(shard, request.shard, request.shards))
        return usageError(kProjectCommand, "--shard needs K/N, two whole numbers with 1 <= K <= N, not " + shard);
    if (const std::string *option = strayOption(arguments))
        return usageError(kProjectCommand, "unknown option " + *option);
    if (formats.empty()) return usageError(kProjectCommand, "needs --format N");
    // Converts the texts in the order given and stops at the first bad one. Repeated formats are
    // kept here, so "--format 1 --format 1" counts as two and makes a batch.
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
        // Same reading as parseFormat(): trailing text, an empty value and numbers out of range
        // are refused, and the limit of 1024 makes the cast to int exact.
        if (jobs.empty() || *end != '\0' || count < 1 || count > 1024)
            return usageError(kProjectCommand, "-j needs a number of workers from 1 to 1024, not " + jobs);
        request.jobs = static_cast<int>(count);
    }
    request.sources = arguments;

    // One condition is enough. Beside several sources, formats or languages, an option that has a
    // meaning for batches alone makes one even of a single file: "-j 1" does, and so does "-o
    // out/" when out does not exist yet, through its final slash. Everything else goes to
    // projectOne().
    const bool batch = arguments.size() > 1 || isFolder(arguments[0]) || request.formats.size() > 1 ||
                       tool.settings.languages.size() > 1 || isFolder(output) || output.back() == '/' || hasJobs ||
                       hasPattern || request.json || hasShard || request.listUnits;
    if (batch) {
        // Reached by a command such as "a.xml --format 1 --json -o -", where --json has made a
        // batch of one file.
        if (output == "-") return usageError(kProjectCommand, "several outputs go to a folder, not to standard output");
        if (std::find(arguments.begin(), arguments.end(), "-") != arguments.end())
            return usageError(kProjectCommand,
                              "a batch reads its data files from files and folders, not standard input");
        // Drops one final slash so that names can be joined to the folder: "out/" becomes "out",
        // while "/" alone is kept, as the root would otherwise become an empty name.
        request.outputFolder = output.size() > 1 && output.back() == '/' ? output.substr(0, output.size() - 1) : output;
        // Planning needs the names only: no language is applied, no dictionary read.
        if (request.listUnits) return runBatch(tool, request);
    }
    int status = kOk;
    // Goes through all the languages before a dictionary is read, so that one that is refused ends
    // the command with its own status before the costly work. This comes after the --list-units
    // return, which needs none of them.
    for (const std::string &language : tool.settings.languages)
        if ((status = applyLanguage(tool, language)) != kOk) return status;
    // Both settings feed a translation, so giving them without a language is bad usage and not
    // something to ignore silently.
    if (tool.language.empty() && (!tool.settings.backup.empty() || !tool.settings.dictionaries.empty()))
        return usageError(kProjectCommand, "--backup and --dict need --lang");
    if (!tool.settings.languages.empty()) {
        // The first language is the current one while the dictionaries are
        // added: a dictionary that declares none counts for it.
        if ((status = applyLanguage(tool, tool.language)) != kOk) return status;
        if ((status = addDictionaries(tool, tool.settings.languages)) != kOk) return status;
    }
    // projectOne() gives the warning about a missing language itself, once its paths are settled.
    // A batch gets it here, once for the whole run and before any of its units starts.
    if (!batch) return projectOne(tool, request, arguments[0], output);
    if (tool.settings.languages.empty()) warnWithoutLanguage(tool, "project");
    return runBatch(tool, request);
}

}  // namespace

// The entry that ties the command's name, its synopsis, its one-line summary and its full help to
// runProject() and to the flags for what it needs. The help repeats rules enforced above, such as
// 1 <= K <= N in parseShard(), so the two must change together. The limits of 32767 for a format
// and 1024 for the workers appear in the error checks alone.
const Command kProjectCommand = {
    "project",
    "project SOURCE|DIR... --format N [--format M ...] [--lang L ...] [-j N] [--name PATTERN] [--json] "
    "[--shard K/N] [--list-units] [--expert] -o TARGET|DIR",
    "project data files into output formats through their templates",
    "usage: orvane [--lang ID --dict FILE.xlf ...] project SOURCE --format N [--expert] -o TARGET\n"
    "       orvane [GLOBAL OPTIONS] project SOURCE|DIR... --format N [--format M ...]\n"
    "              [--lang L ...] [-j N] [--name PATTERN] [--json] [--shard K/N]\n"
    "              [--list-units] [--expert] -o DIR\n"
    "       (both take [--validate] [--version V --type T])\n"
    "\n"
    "Runs the whole road: reads the templates of Modeles/, translates SOURCE and\n"
    "its templates into the work folder in the --lang language, and applies the\n"
    "template of format N (see `orvane formats`) to the translated source,\n"
    "writing TARGET with CR LF line ends. The template's picture, if it names\n"
    "one, is copied beside TARGET. TARGET is replaced; it may not name SOURCE or\n"
    "its translated copy. SOURCE and TARGET may be -.\n"
    "\n"
    "A batch: several data files (a folder stands for every *.xml below it),\n"
    "several --format, several --lang, or -o naming a folder. Every output goes\n"
    "into DIR, named by PATTERN (default {stem}.{lang}.{format}.html: {stem} the\n"
    "file name without its extension, {dir} its folder below the folder given,\n"
    "{lang} the language, und without one, {format} the format). Names that\n"
    "would collide stop the batch before it starts. -j N worker processes (by\n"
    "default one a processor) each open one data file in one language at a time\n"
    "and write all its formats, so nothing is translated twice; each has a work\n"
    "folder of its own, made private and removed at the end. On a terminal a\n"
    "progress bar shows the files done, the outputs, the time elapsed and an\n"
    "estimate of the time left; at the end a summary gives the outputs written\n"
    "and every failure with its cause, and --json writes that summary on\n"
    "standard output for tools.\n"
    "\n"
    "The units of a batch are its data files (in byte order of their paths)\n"
    "times its formats (in numeric order) times its languages (in byte order),\n"
    "numbered from 0 in that order. --shard K/N (1 <= K <= N) runs the units\n"
    "whose number i has i mod N = K - 1 and no other, with the names the whole\n"
    "batch gives them, so that N runs of the same command line, anywhere, write\n"
    "one folder without collision; `orvane batch-merge` makes their --json\n"
    "summaries one. --list-units prints the units (of the shard, with --shard)\n"
    "as one JSON object a line, {\"unit\",\"source\",\"format\",\"language\",\n"
    "\"output\"}, and runs nothing.\n"
    "\n"
    "  --expert         pass mode \"Expert\" to the template (default \"Client\")\n"
    "  --validate       validate the translated copies against their DTD (a\n"
    "                   relative DTD path is looked up beside the copy, in the\n"
    "                   work folder; a batch gives each worker the .dtd, .ent and\n"
    "                   .mod files of that folder)\n"
    "  --version V --type T\n"
    "                   the source's version and file type, instead of its header\n"
    "  --shard K/N      run the K-th of N shards of the batch\n"
    "  --list-units     print the units of the batch (or of the shard) and stop\n"
    "\n"
    "Examples:\n"
    "  orvane --lang fr --dict fr.xlf project survey.xml --format 1 -o survey.fr.html\n"
    "  orvane --dict fr.xlf --dict de.xlf project data/ --format 1 --format 2 \\\n"
    "         --lang fr --lang de -j 8 -o out/\n"
    "  orvane --dict fr.xlf project data/ --format 1 --lang fr --shard 2/4 --json \\\n"
    "         -o out/ > summary.2.json\n"
    "\n"
    "Exit codes: 0 written, 1 failed (the message says why, with the library's\n"
    "code; in a batch, any output that failed), 2 bad usage.\n",
    runProject,
    kNeedsLibrary | kManagesLanguages | kUsesWorkflow};

}  // namespace orvane::tool
