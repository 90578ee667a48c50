// orvane translate-buffer: an XML document from standard input translated in
// memory and written to standard output (ORVANE_TranslateBufferXML).
#include "tools/CodeScan.h"
#include "tools/Diagnosis.h"
#include "tools/Library.h"
#include "tools/Messages.h"
#include "tools/Scratch.h"
#include "tools/Tool.h"
#include "tools/Untranslated.h"
#include "tools/XmlFiles.h"

#include <cstring>

namespace orvane::tool {
namespace {

int runTranslateBuffer(Tool &tool, Arguments &arguments) {
    // A lone "-" is let through because it names the standard input that is read anyway.
    if (!arguments.empty() && !(arguments.size() == 1 && arguments[0] == "-"))
        return usageError(kTranslateBufferCommand, "no arguments are taken: the XML comes on standard input");
    const std::string what = "cannot translate standard input";
    std::string xml, error;
    if (!readAll("-", xml)) return printFailure({what, "standard input cannot be read", "", ""});
    warnWithoutLanguage(tool, "translate-buffer");
    char *buffer = nullptr;
    int length = 0;
    // Emptied just before the call, so that messages found afterwards belong to this translation.
    clearLibraryMessages();
    // The library sets buffer and length on success; the buffer is its own memory and has to go
    // back through FreeBufferXML.
    if (!tool.api.TranslateBufferXML(xml.c_str(), &buffer, &length)) {
        Failure failure{what, "", "", answeredZero("TranslateBufferXML")};
        // The library reads up to the first NUL byte, as a C string.
        std::string read = xml.substr(0, std::strlen(xml.c_str()));
        XmlError parsed;
        const std::string refused = refusedReference("standard input");
        // The causes are tried from the plainest to the most technical and the first that fits
        // wins: blank input would also fail to parse, and would then get a parser message instead
        // of the simple one. When none fits, why stays empty and the failure carries only the
        // library's zero answer.
        if (read.find_first_not_of(" \t\r\n") == std::string::npos) {
            failure.why = "standard input holds no XML document";
        } else if (!refused.empty()) {
            // A text from standard input has no folder: it may refer to no file at all.
            failure.why = refused;
            failure.remedy = "correct it and run again";
        } else if (!parseMemory(read, parsed)) {
            failure.why = "standard input is not well-formed XML (" + parsed.text() + ")";
            failure.remedy = "correct it and run again";
        }
        return printFailure(failure);
    }
    // Copied by length and released at once, so that the early return of a failed write below
    // leaves no library memory behind.
    std::string translated(buffer, static_cast<std::size_t>(length));
    tool.api.FreeBufferXML(&buffer);
    if (!writeStandardOutput(translated, error)) return printFailure({what, error, "", ""});
    // The empty list of inputs makes the scan take its codes from the xml bytes, since standard
    // input cannot be read twice. The output only decides whether that scan is worth doing: with
    // nothing in it that looks like a code, the input is not scanned.
    warnUntranslated(tool, "standard input", {}, mayHoldCodes(translated.data(), translated.size()), xml);
    return kOk;
}

}  // namespace

const Command kTranslateBufferCommand = {
    "translate-buffer",
    "translate-buffer < IN > OUT",
    "translate an XML document from standard input in memory",
    "usage: orvane [--lang ID --dict FILE.xlf] translate-buffer < IN > OUT\n"
    "\n"
    "Reads an XML document on standard input, translates it in memory (every\n"
    "attribute value and the first text child of every element that begin with\n"
    "a translation code; the attributes of xsl: elements stay) and writes the\n"
    "whole document, with its XML declaration, to standard output\n"
    "(ORVANE_TranslateBufferXML). The input ends at its first NUL byte.\n"
    "\n"
    "Example: orvane --lang de --dict de.xlf translate-buffer < page.xml > page.de.xml\n"
    "\n"
    "Exit codes: 0 translated, 1 not well-formed or empty input, 2 bad usage.\n",
    runTranslateBuffer,
    kNeedsLibrary | kNeedsLanguage};

}  // namespace orvane::tool
