// orvane translate: the translated copy of an XML file (ORVANE_ParseAndTranslate).
#include "tools/Tool.h"

namespace orvane::tool {
namespace {

int runTranslate(Tool &tool, Arguments &arguments) {
    if (arguments.size() != 2) return usageError(kTranslateCommand, "needs an input file and an output file");
    for (const std::string &argument : arguments)
        if (argument.size() > 1 && argument[0] == '-')
            return usageError(kTranslateCommand, "unknown option " + argument);
    T_ErrorReport report{};
    if (!tool.api.ParseAndTranslate(arguments[0].c_str(), arguments[1].c_str(), &report))
        return fail(kFailed, "cannot translate " + arguments[0] + " into " + arguments[1] + ": " + describe(report));
    return kOk;
}

}  // namespace

const Command kTranslateCommand = {"translate", "translate IN OUT", "write the translated copy of an XML file",
                                   "usage: orvane [--lang ID --dict FILE.xlf ...] translate IN OUT\n"
                                   "\n"
                                   "Writes OUT, a copy of the XML file IN in which every text and attribute\n"
                                   "value that begins with a translation code (@P12, @T5 ...) is replaced by\n"
                                   "its text in the --lang language (the attribute values of xsl: elements\n"
                                   "stay as they are). The copy is UTF-8 with CR LF line ends; IN is checked\n"
                                   "before and OUT after. OUT may name IN: the copy then replaces it once it\n"
                                   "is complete and sound.\n"
                                   "\n"
                                   "Exit codes: 0 translated, 1 failed (the message gives the library's code),\n"
                                   "2 bad usage.\n",
                                   runTranslate};

}  // namespace orvane::tool
