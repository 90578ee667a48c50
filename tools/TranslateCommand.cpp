// orvane translate: the translated copy of an XML file (ORVANE_ParseAndTranslate).
#include "tools/CodeScan.h"
#include "tools/Diagnosis.h"
#include "tools/Library.h"
#include "tools/Messages.h"
#include "tools/Scratch.h"
#include "tools/Tool.h"
#include "tools/Untranslated.h"

namespace orvane::tool {
namespace {

int runTranslate(Tool &tool, Arguments &arguments) {
    // Tested before the count, so that a mistyped option is named instead of being reported as a
    // wrong number of files. A lone "-" is no option and passes.
    if (const std::string *option = strayOption(arguments))
        return usageError(kTranslateCommand, "unknown option " + *option);
    if (arguments.size() != 2) return usageError(kTranslateCommand, "needs an input file and an output file");
    const std::string what = "cannot translate " + shownName(arguments[0]) + " into " + shownName(arguments[1], true);
    std::string input, output, error;
    if (!inputPath(arguments[0], ".xml", input, error)) return printFailure({what, error, "", ""});
    std::string unreadable = unreadableFile(input);
    if (!unreadable.empty()) return printFailure({what, unreadable, "check the path", ""});
    // Has to live until the function returns: its destructor removes the private file that may
    // stand behind standard output, and output is still read after the delivery.
    OutputArgument target(arguments[1], ".xml");
    if (!target.path(output, error)) return printFailure({what, error, "", ""});
    warnWithoutLanguage(tool, "translate");

    T_ErrorReport report{};
    clearLibraryMessages();
    if (!tool.api.ParseAndTranslate(input.c_str(), output.c_str(), &report))
        return printFailure(explainTranslation(what, report, input, output, shownName(arguments[0])));
    // Comes after the translation has succeeded, so a refused document sends nothing to standard
    // output.
    if (!target.deliver(error)) return printFailure({what, error, "", ""});
    // Runs last because it looks at the finished copy, and rereads the input only if that copy may
    // still hold codes. When OUT names IN, the input path already holds the translated copy, in
    // which the codes left untranslated still stand and are found.
    warnUntranslated(tool, shownName(arguments[0]), {input}, fileMayHoldCodes(output));
    return kOk;
}

}  // namespace

const Command kTranslateCommand = {"translate",
                                   "translate IN OUT",
                                   "write the translated copy of an XML file",
                                   "usage: orvane [--lang ID --dict FILE.xlf ...] translate IN OUT\n"
                                   "\n"
                                   "Writes OUT, a copy of the XML file IN in which every text and attribute\n"
                                   "value that begins with a translation code (@P12, @T5 ...) is replaced by\n"
                                   "its text in the --lang language (the attribute values of xsl: elements\n"
                                   "stay as they are). The copy is UTF-8 with CR LF line ends; IN is checked\n"
                                   "before and OUT after. OUT may name IN: the copy then replaces it once it\n"
                                   "is complete and sound. IN and OUT may be - for standard input and output.\n"
                                   "\n"
                                   "Warns when no language is set, when a dictionary is for another language,\n"
                                   "and when codes of IN have no translation (--strict makes these errors).\n"
                                   "\n"
                                   "Example: orvane --lang fr --dict fr.xlf translate catalogue.xml catalogue.fr.xml\n"
                                   "\n"
                                   "Exit codes: 0 translated, 1 failed (the message says why, with the\n"
                                   "library's code), 2 bad usage.\n",
                                   runTranslate,
                                   kNeedsLibrary | kNeedsLanguage};

}  // namespace orvane::tool
