// orvane translate-buffer: an XML document from standard input translated in
// memory and written to standard output (ORVANE_TranslateBufferXML).
#include <cstdio>

#include "tools/Tool.h"

namespace orvane::tool {
namespace {

int runTranslateBuffer(Tool &tool, Arguments &arguments) {
    if (!arguments.empty())
        return usageError(kTranslateBufferCommand, "no arguments are taken: the XML comes on standard input");
    std::string xml;
    if (!readAll("-", xml)) return fail(kFailed, "cannot read standard input");
    char *buffer = nullptr;
    int length = 0;
    if (!tool.api.TranslateBufferXML(xml.c_str(), &buffer, &length))
        return fail(kFailed, "the input is empty or not well-formed XML");
    bool written = std::fwrite(buffer, 1, static_cast<std::size_t>(length), stdout) == static_cast<std::size_t>(length);
    tool.api.FreeBufferXML(&buffer);
    if (std::fflush(stdout) != 0 || !written) return fail(kFailed, "cannot write standard output");
    return kOk;
}

}  // namespace

const Command kTranslateBufferCommand = {"translate-buffer", "translate-buffer < IN > OUT",
                                         "translate an XML document from standard input in memory",
                                         "usage: orvane [--lang ID --dict FILE.xlf] translate-buffer < IN > OUT\n"
                                         "\n"
                                         "Reads an XML document on standard input, translates it in memory (every\n"
                                         "attribute value and the first text child of every element that begin with\n"
                                         "a translation code; the attributes of xsl: elements stay) and writes the\n"
                                         "whole document, with its XML declaration, to standard output.\n"
                                         "The input ends at its first NUL byte.\n"
                                         "\n"
                                         "Exit codes: 0 translated, 1 not well-formed or empty input, 2 bad usage.\n",
                                         runTranslateBuffer};

}  // namespace orvane::tool
