// orvane project-file: a source file through a stylesheet into an output
// file in one call (ORVANE_ProjectXML), or an encrypted source decrypted
// first (the decrypt-and-project exports).
#include "tools/Ciphers.h"
#include "tools/CodeScan.h"
#include "tools/Diagnosis.h"
#include "tools/KeyOption.h"
#include "tools/Library.h"
#include "tools/Messages.h"
#include "tools/Scratch.h"
#include "tools/Tool.h"
#include "tools/Untranslated.h"
#include "tools/XmlFiles.h"

#include <vector>

namespace orvane::tool {
namespace {

// Why a one-call projection failed: a file that does not parse, a stylesheet
// libxslt refuses, an output that cannot be written. Empty why when none of
// these is seen (then the decryption may be the cause).
Failure explainProjection(const std::string &i_what, const std::string &i_input, const std::string &i_shownInput,
                          const std::string &i_sheet, const std::string &i_shownSheet, const std::string &i_output,
                          const std::string &i_library) {
    // The causes are tried in a fixed order and the first one found is returned: a refused
    // reference, the stylesheet, the input, the output. i_library, the library's own answer, is
    // kept in each case, so the message can carry it even when no cause is found.
    Failure failure{i_what, "", "", i_library};
    // What the library refused to read (an entity of either file, a document
    // of the stylesheet) says it all, before either file is read again.
    failure.why = refusedReference(i_shownInput);
    if (!failure.why.empty()) {
        failure.remedy = "correct it and run again";
        return failure;
    }
    // Copied before malformedFile() reads the stylesheet again, so the text comes from the
    // projection that failed and not from these checks.
    const std::string stylesheetMessage = firstLibraryMessage();
    // A stylesheet that does not parse is the more exact cause and wins over the library's
    // message. The message is used when the stylesheet itself reads well, for it may then concern
    // an instruction that failed while running.
    std::string malformed = malformedFile(i_sheet, i_shownSheet);
    if (malformed.empty() && !stylesheetMessage.empty())
        malformed = "libxslt refuses " + i_shownSheet + " or what it does (" + stylesheetMessage + ")";
    if (!malformed.empty()) {
        failure.why = malformed;
        failure.remedy = "correct it and run again";
        return failure;
    }
    failure.why = malformedFile(i_input, i_shownInput);
    if (!failure.why.empty()) {
        failure.remedy = "correct it and run again";
        return failure;
    }
    // An output that cannot be written is told first. Otherwise a regular file that has content
    // but does not parse is explained as such, which the last argument tells explainOutput(). A
    // missing or empty output adds nothing, and why then stays empty for the caller to test.
    if (!unwritableOutput(i_output).empty()) explainOutput(failure, i_output, false);
    else if (isRegularFile(i_output) && fileSize(i_output) > 0 && !malformedFile(i_output, i_output).empty())
        explainOutput(failure, i_output, true);
    return failure;
}

// Checks the whole command line first, then the files, and calls the library last, so that bad
// usage and unreadable files are reported before OUT is touched. The key chooses between two
// families of calls: with one, the decrypting exports, and without one ProjectXML, which alone
// receives the parameters.
int runProjectFile(Tool &tool, Arguments &arguments) {
    Key key;
    std::string error, output, mode = "0";
    if (!key.take(arguments, error)) return usageError(kProjectFileCommand, error);
    bool hasOutput = takeOption(arguments, "-o", output, error) || takeOption(arguments, "--output", output, error);
    if (!error.empty()) return usageError(kProjectFileCommand, error);
    takeOption(arguments, "--mode", mode, error);
    if (!error.empty()) return usageError(kProjectFileCommand, error);
    // Compared as text, so "01" or an empty value is refused as well.
    if (mode != "0" && mode != "1") return usageError(kProjectFileCommand, "--mode takes 0 or 1");
    std::vector<std::string> names, values;
    std::string parameter;
    // Takes one --param a turn, in the order given. The loop ends both when none is left and on a
    // --param that is wrong, so error has to be looked at after it.
    while (takeOption(arguments, "--param", parameter, error)) {
        // The cut is at the first equals sign, so a value may hold others: "who='a=b'" gives the
        // name who and the value 'a=b'. An empty name is refused, an empty value is kept.
        std::size_t equals = parameter.find('=');
        if (equals == std::string::npos || equals == 0)
            return usageError(kProjectFileCommand, "--param takes NAME=VALUE, not " + parameter);
        names.push_back(parameter.substr(0, equals));
        values.push_back(parameter.substr(equals + 1));
    }
    if (!error.empty()) return usageError(kProjectFileCommand, error);
    bool translate = !takeFlag(arguments, "--no-translate");
    if (const std::string *option = strayOption(arguments))
        return usageError(kProjectFileCommand, "unknown option " + *option);
    if (arguments.size() != 2) return usageError(kProjectFileCommand, "IN and XSL are needed");
    if (!hasOutput) return usageError(kProjectFileCommand, "-o OUT is needed");
    // Refused here because the calls made with a key have no argument for parameters, and the
    // values would be lost without a word.
    if (key.given() && !names.empty())
        return usageError(kProjectFileCommand, "--param cannot be used with a key: the decrypting exports take none");
    const int outputMode = mode == "1" ? 1 : 0;

    const std::string shownInput = shownName(arguments[0]), shownSheet = shownName(arguments[1]);
    // Built from the names as they were typed, so that each failure below speaks of these and not
    // of the temporary files used for "-".
    const std::string what =
        "cannot project " + shownInput + " through " + shownSheet + " into " + shownName(output, true);
    std::string input, sheet, target;
    // If both IN and XSL are "-", the second call fails, since standard input can be read once
    // only.
    if (!inputPath(arguments[0], ".xml", input, error) || !inputPath(arguments[1], ".xsl", sheet, error))
        return printFailure({what, error, "", ""});
    // Both inputs are checked before the projection, which deletes OUT before writing it: an
    // output that is the same file as IN or XSL would destroy it. An output of "-" names no file,
    // so the comparison is left out for it.
    for (const std::string *file : {&input, &sheet}) {
        std::string unreadable = unreadableFile(*file);
        if (!unreadable.empty()) return printFailure({what, unreadable, "check the path", ""});
        if (output != "-" && sameFile(*file, output))
            return printFailure({what,
                                 "the output names " + shownName(*file == input ? arguments[0] : arguments[1]) +
                                     ", which the projection would overwrite",
                                 "choose another output", ""});
    }
    // Declared at this level so that it outlives the delivery: target may be a temporary file that
    // goes with it, and the check for untranslated codes reads it last.
    OutputArgument destination(output, ".out");
    if (!destination.path(target, error)) return printFailure({what, error, "", ""});
    if (translate) warnWithoutLanguage(tool, "project-file");

    // explainProjection() takes the first message it finds as the cause, so what earlier steps
    // left must go before the call.
    clearLibraryMessages();
    if (key.given()) {
        // Both exports are called with the same arguments, so the choice is made once; the name
        // given to answeredZero() below must follow the same choice.
        auto run = translate ? tool.api.DecryptTranslateProjectXMLEx : tool.api.DecryptProjectXMLEx;
        if (!run(input.c_str(), sheet.c_str(), key.data(), key.size(), target.c_str(), outputMode)) {
            Failure failure =
                explainProjection(what, input, shownInput, sheet, shownSheet, target,
                                  answeredZero(translate ? "DecryptTranslateProjectXMLEx" : "DecryptProjectXMLEx"));
            // The files and the output showed no cause, so the key or the encryption is examined
            // next. The library's answer is handed on so that it stays in the message.
            if (failure.why.empty())
                failure = explainDecryption(tool, what, input, shownInput, key, target, failure.library);
            return printFailure(failure);
        }
    } else {
        // Names and values alternate and a null pointer ends the list, as libxslt expects: two
        // parameters make five pointers. The pointers borrow the text of names and values, so
        // neither vector may change before the call returns.
        std::vector<const char *> parameters;
        for (std::size_t i = 0; i < names.size(); ++i) {
            parameters.push_back(names[i].c_str());
            parameters.push_back(values[i].c_str());
        }
        // Needed without parameters too: the list is then this null alone.
        parameters.push_back(nullptr);
        if (!tool.api.ProjectXML(input.c_str(), sheet.c_str(), target.c_str(), outputMode, parameters.data(),
                                 translate ? 1 : 0))
            return printFailure(
                explainProjection(what, input, shownInput, sheet, shownSheet, target, answeredZero("ProjectXML")));
    }
    // Comes after the success of either call, so a failed projection sends nothing to standard
    // output.
    if (!destination.deliver(error)) return printFailure({what, error, "", ""});
    // Encrypted codes cannot be looked for in the input: only plain inputs are.
    if (translate && !key.given()) warnUntranslated(tool, shownInput, {input}, fileMayHoldCodes(target));
    return kOk;
}

}  // namespace

// The name, synopsis, summary, help, function and flags of the command. ORVANE_KEY_OPTIONS_HELP
// stands between string literals and is joined to them by the compiler, so it has to be a literal
// itself and end its last line.
const Command kProjectFileCommand = {
    "project-file",
    "project-file IN XSL -o OUT [--mode 0|1] [--param NAME=VALUE]... [--no-translate] [--key-file K | --key-env NAME]",
    "apply a stylesheet to a file in one call, decrypting it first with a key",
    "usage: orvane project-file IN XSL -o OUT [--mode 0|1] [--param NAME=VALUE]...\n"
    "                           [--no-translate] [--key-file K | --key-env NAME]\n"
    "\n"
    "Applies the stylesheet XSL to IN and writes OUT (deleted first). The\n"
    "source is translated into the --lang language unless --no-translate.\n"
    "IN, XSL and OUT may be - for standard input and output.\n"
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
    "Example: orvane --lang fr --dict fr.xlf project-file project.enc.xml summary.xsl \\\n"
    "           --mode 1 --key-file project.key -o summary.html\n"
    "\n"
    "Exit codes: 0 written, 1 the projection failed (the message says why), 2 bad\n"
    "usage.\n",
    runProjectFile,
    kNeedsLibrary | kNeedsLanguage};

}  // namespace orvane::tool
