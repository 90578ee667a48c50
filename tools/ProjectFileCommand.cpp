// orvane project-file: a source file through a stylesheet into an output
// file in one call (ORVANE_ProjectXML), or an encrypted source decrypted
// first (the decrypt-and-project exports).
#include <vector>

#include "tools/KeyOption.h"
#include "tools/Tool.h"

namespace orvane::tool {
namespace {

int runProjectFile(Tool &tool, Arguments &arguments) {
    Key key;
    std::string error, output, mode = "0";
    if (!key.take(arguments, error)) return usageError(kProjectFileCommand, error);
    bool hasOutput = takeOption(arguments, "-o", output, error) || takeOption(arguments, "--output", output, error);
    if (!error.empty()) return usageError(kProjectFileCommand, error);
    takeOption(arguments, "--mode", mode, error);
    if (!error.empty()) return usageError(kProjectFileCommand, error);
    if (mode != "0" && mode != "1") return usageError(kProjectFileCommand, "--mode takes 0 or 1");
    std::vector<std::string> names, values;
    std::string parameter;
    while (takeOption(arguments, "--param", parameter, error)) {
        std::size_t equals = parameter.find('=');
        if (equals == std::string::npos || equals == 0)
            return usageError(kProjectFileCommand, "--param takes NAME=VALUE, not " + parameter);
        names.push_back(parameter.substr(0, equals));
        values.push_back(parameter.substr(equals + 1));
    }
    if (!error.empty()) return usageError(kProjectFileCommand, error);
    bool translate = !takeFlag(arguments, "--no-translate");
    for (const std::string &argument : arguments)
        if (argument.size() > 1 && argument[0] == '-')
            return usageError(kProjectFileCommand, "unknown option " + argument);
    if (arguments.size() != 2) return usageError(kProjectFileCommand, "IN and XSL are needed");
    if (!hasOutput) return usageError(kProjectFileCommand, "-o OUT is needed");
    int outputMode = mode == "1" ? 1 : 0;

    int ok;
    if (key.given()) {
        if (!names.empty())
            return usageError(kProjectFileCommand,
                              "--param cannot be used with a key: the decrypting exports take none");
        auto run = translate ? tool.api.DecryptTranslateProjectXMLEx : tool.api.DecryptProjectXMLEx;
        ok = run(arguments[0].c_str(), arguments[1].c_str(), key.data(), key.size(), output.c_str(), outputMode);
    } else {
        std::vector<const char *> parameters;
        for (std::size_t i = 0; i < names.size(); ++i) {
            parameters.push_back(names[i].c_str());
            parameters.push_back(values[i].c_str());
        }
        parameters.push_back(nullptr);
        ok = tool.api.ProjectXML(arguments[0].c_str(), arguments[1].c_str(), output.c_str(), outputMode,
                                 parameters.data(), translate ? 1 : 0);
    }
    if (!ok)
        return fail(kFailed, "cannot project " + arguments[0] + " through " + arguments[1] +
                                 " (source or stylesheet missing or not well-formed, decryption failed, or OUT "
                                 "names an input)");
    return kOk;
}

}  // namespace

const Command kProjectFileCommand = {
    "project-file",
    "project-file IN XSL -o OUT [--mode 0|1] [--param NAME=VALUE]... [--no-translate] [--key-file K | --key-env NAME]",
    "apply a stylesheet to a file in one call, decrypting it first with a key",
    "usage: orvane project-file IN XSL -o OUT [--mode 0|1] [--param NAME=VALUE]...\n"
    "                           [--no-translate] [--key-file K | --key-env NAME]\n"
    "\n"
    "Applies the stylesheet XSL to IN and writes OUT (deleted first). The\n"
    "source is translated into the --lang language unless --no-translate.\n"
    "\n"
    "Options:\n"
    "  -o, --output OUT      the output file (never IN or XSL)\n"
    "  --mode 0              the stylesheet's own output settings, written with\n"
    "                        CR LF line ends; the source is translated (default)\n"
    "  --mode 1              the result written by the HTML serializer; the result\n"
    "                        is translated, and the parameters are passed\n"
    "  --param NAME=VALUE    a stylesheet parameter (mode 1 only, repeatable);\n"
    "                        VALUE is an XPath expression: quote a literal string,\n"
    "                        --param \"who='Paul'\"\n"
    "  --no-translate        no translation\n" ORVANE_KEY_OPTIONS_HELP
    "                        With a key, IN is decrypted first (AES CBC or GCM);\n"
    "                        parameters cannot be passed then.\n"
    "\n"
    "Exit codes: 0 written, 1 the projection failed, 2 bad usage.\n",
    runProjectFile};

}  // namespace orvane::tool
