// orvane convert: host code page text to UTF-8 (ORVANE_Ansi_To_UTF8).
#include "tools/Messages.h"
#include "tools/Tool.h"

#include <climits>
#include <cstdio>
#include <vector>

namespace orvane::tool {
namespace {

// Reads the whole input into memory and calls the converter twice, first for the size and then for
// the text. Usage errors are settled before any input is read.
int runConvert(Tool &tool, Arguments &arguments) {
    // A lone "-" has size 1 and passes, as it names standard input; anything longer that starts
    // with a dash is taken for an option.
    for (const std::string &argument : arguments)
        if (argument.size() > 1 && argument[0] == '-') return usageError(kConvertCommand, "unknown option " + argument);
    if (arguments.size() > 1) return usageError(kConvertCommand, "takes at most one input file");
    if (tool.language.empty()) return usageError(kConvertCommand, "needs a language: --lang ID");

    std::string input;
    std::string path = arguments.empty() ? "-" : arguments[0];
    if (!readAll(path, input)) return fail(kFailed, "cannot read " + path);
    // Must come before the size query, which treats a needed size of 0 as a failed conversion.
    if (input.empty()) return kOk;  // nothing to convert, nothing to write
    // The converter takes lengths as int, so a larger size would not survive the cast below.
    if (input.size() > static_cast<std::size_t>(INT_MAX)) return fail(kFailed, "the input is too large");
    const int length = static_cast<int>(input.size());

    // First the size the UTF-8 text needs, then the conversion into exactly that.
    int needed = 0;
    // The null buffer with size 0 asks for the size only. The input length would not do: in code
    // page 1252 é is one byte, in UTF-8 two.
    if (!tool.api.Ansi_To_UTF8(input.data(), length, nullptr, &needed, 0) || needed <= 0)
        return fail(kFailed, "the conversion failed");
    std::vector<char> output(static_cast<std::size_t>(needed));
    int written = 0;
    if (!tool.api.Ansi_To_UTF8(input.data(), length, output.data(), &written, needed))
        return fail(kFailed, "the conversion failed");
    // Writes the count the second call reported, not the buffer's size. The flush belongs to the
    // check: fwrite may only fill stdio's buffer, so a full disk can first show there.
    if (std::fwrite(output.data(), 1, static_cast<std::size_t>(written), stdout) != static_cast<std::size_t>(written) ||
        std::fflush(stdout) != 0)
        return fail(kFailed, "cannot write the standard output");
    return kOk;
}

}  // namespace

// runConvert uses tool.api without loading the library itself, unlike runDecrypt, so it counts on
// the needs flagged in the last field.
const Command kConvertCommand = {"convert",
                                 "convert --lang ID [FILE]",
                                 "convert host code page text to UTF-8",
                                 "usage: orvane convert --lang ID [FILE]\n"
                                 "\n"
                                 "Reads text in the Windows code page of the language (FILE, or standard\n"
                                 "input when FILE is absent or -) and writes it in UTF-8 on standard\n"
                                 "output, through ORVANE_Ansi_To_UTF8. The converter chooses the code page\n"
                                 "from the last two letters of the language identifier (--codepage-lang\n"
                                 "does not change it): cs hr hu pl ro sl 1250, bg ru 1251, el 1253,\n"
                                 "tr 1254, he 1255, ar fa 1256, th 874, ja 932, zh 936, any other 1252.\n"
                                 "A character the code page does not define becomes '?'.\n"
                                 "\n"
                                 "  --lang ID            the language (may also be given before the command)\n"
                                 "\n"
                                 "Example: printf 'caf\\351' | orvane convert --lang fr   prints café\n"
                                 "\n"
                                 "Exit codes: 0 converted, 1 failed (no companions, conversion), 2 bad usage.\n",
                                 runConvert,
                                 kNeedsLibrary | kNeedsLanguage};

}  // namespace orvane::tool
