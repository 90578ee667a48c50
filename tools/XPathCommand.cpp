// orvane xpath: values read out of an XML file by XPath, through the
// library's XPath exports: one-shot for one expression, on the held-open
// file for several, on a decrypted held file with a key.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/KeyOption.h"
#include "tools/Tool.h"

namespace orvane::tool {
namespace {

enum class Mode { Integer, Strings, String };

struct Request {
    Mode mode = Mode::Integer;
    std::string separator = "\n";
    bool separatorGiven = false;
    std::string file;
    std::vector<std::string> expressions;
};

void reportNoValue(const std::string &expression, Mode mode) {
    const char *why = mode == Mode::Strings  ? "not a node set, or a syntax error"
                      : mode == Mode::String ? "a syntax error, or a text not converted (no --lang)"
                                             : "not a number, or a syntax error";
    std::fprintf(stderr, "orvane xpath: %s: no value (%s)\n", expression.c_str(), why);
}

// Node-set values joined: the size first, then the text (ORVANE_XPath_GetStrings).
bool readStrings(const Tool &tool, const Request &request, const std::string &expression, std::string &o_value) {
    int size = 0;
    char probe[1];
    if (!tool.api.XPath_GetStrings(request.file.c_str(), expression.c_str(), request.separator.c_str(), probe, &size) ||
        size < 1)
        return false;
    std::vector<char> buffer(static_cast<std::size_t>(size));
    if (!tool.api.XPath_GetStrings(request.file.c_str(), expression.c_str(), request.separator.c_str(), buffer.data(),
                                   &size))
        return false;
    o_value.assign(buffer.data());
    return true;
}

// The string value from the held file; the buffer grows while the value fills it.
bool readHeldString(const Tool &tool, const std::string &expression, std::string &o_value) {
    int convert = tool.language.empty() ? 0 : 1;
    for (std::size_t size = 4096; size <= (std::size_t{1} << 30); size *= 8) {
        std::vector<char> buffer(size);
        if (!tool.api.XPath_GetStringEx(expression.c_str(), buffer.data(), static_cast<int>(size), convert))
            return false;
        o_value.assign(buffer.data());
        if (o_value.size() < size - 1) return true;
    }
    return true;
}

int runXPath(Tool &tool, Arguments &arguments) {
    const Command &command = kXPathCommand;
    Key key;
    std::string error;
    if (!key.take(arguments, error)) return usageError(command, error);
    Request request;
    request.separatorGiven = takeOption(arguments, "--separator", request.separator, error);
    if (!error.empty()) return usageError(command, error);
    bool strings = takeFlag(arguments, "--strings") || request.separatorGiven;
    bool string = takeFlag(arguments, "--string");
    if (strings && string) return usageError(command, "--string reads one value; --strings and --separator join many");
    request.mode = strings ? Mode::Strings : string ? Mode::String : Mode::Integer;
    if (request.mode == Mode::Strings && key.given())
        return usageError(command, "joined values are read from a plain file only; use --string with a key");
    for (const std::string &argument : arguments)
        if (argument.size() > 1 && argument[0] == '-' && argument[1] == '-')
            return usageError(command, "unknown option " + argument);
    if (arguments.size() < 2) return usageError(command, "a FILE and at least one EXPR are needed");
    request.file = arguments[0];
    request.expressions.assign(arguments.begin() + 1, arguments.end());

    if (!std::ifstream(request.file, std::ios::binary)) return fail(kFailed, "xpath: cannot read " + request.file);

    // One integer without a key: the one-shot read. Joined values have no
    // held-file form: each expression is a one-shot read.
    bool held = request.mode == Mode::String || key.given() || request.expressions.size() > 1;
    if (request.mode == Mode::Strings) held = false;
    if (held) {
        int opened = key.given() ? tool.api.XPath_OpenEx(request.file.c_str(), key.data(), key.size())
                                 : tool.api.XPath_Open(request.file.c_str());
        if (!opened)
            return fail(kFailed, "xpath: cannot open " + request.file +
                                     (key.given() ? " (not well-formed, or not decrypted with this key)"
                                                  : " (not well-formed XML)"));
    }
    int status = kOk;
    for (const std::string &expression : request.expressions) {
        bool read = false;
        std::string value;
        if (request.mode == Mode::Strings) {
            read = readStrings(tool, request, expression, value);
            if (read && request.separatorGiven) value += '\n';
        } else if (request.mode == Mode::String) {
            read = readHeldString(tool, expression, value);
            if (read) value += '\n';
        } else {
            int number = 0;
            read = held ? tool.api.XPath_GetIntEx(expression.c_str(), &number)
                        : tool.api.XPath_GetInt(request.file.c_str(), expression.c_str(), &number);
            if (read) value = std::to_string(number) + "\n";
        }
        if (read) {
            std::fwrite(value.data(), 1, value.size(), stdout);
        } else {
            std::fflush(stdout);
            reportNoValue(expression, request.mode);
            status = kFailed;
        }
    }
    if (held) tool.api.XPath_Close();
    return status;
}

}  // namespace

const Command kXPathCommand = {
    "xpath", "xpath FILE EXPR... [--strings | --separator S | --string] [--key-file K | --key-env NAME]",
    "read values by XPath",
    "usage: orvane xpath FILE EXPR... [--strings | --separator S | --string]\n"
    "                    [--key-file K | --key-env NAME]\n"
    "\n"
    "Reads values out of FILE, one line per EXPR, in order.\n"
    "\n"
    "  (default)          the number value of EXPR, truncated toward zero\n"
    "                     (ORVANE_XPath_GetInt); count(//item) gives 3\n"
    "  --strings          the own text of every node EXPR selects, each followed\n"
    "                     by a line feed (ORVANE_XPath_GetStrings: size, then text)\n"
    "  --separator S      the same, each value followed by S, then one line feed\n"
    "  --string           the string value of EXPR, trimmed: UTF-8, or in the\n"
    "                     code page of --lang when a language is set\n"
    "                     (ORVANE_XPath_GetStringEx on the held file)\n" ORVANE_KEY_OPTIONS_HELP
    "                     FILE is decrypted and held open (ORVANE_XPath_OpenEx);\n"
    "                     not with --strings or --separator\n"
    "\n"
    "With several EXPR the file is parsed once and held open\n"
    "(ORVANE_XPath_Open, ORVANE_XPath_GetIntEx, ORVANE_XPath_Close); joined values\n"
    "are read one-shot for each EXPR.\n"
    "\n"
    "Examples:\n"
    "  orvane xpath project.xml 'count(//Param)'\n"
    "  orvane xpath project.xml --separator ', ' '//Param/@name'\n"
    "  orvane xpath secret.xml --string --key-file project.key /Project/Owner\n"
    "\n"
    "Exit codes: 0 every value read, 1 a file that cannot be read or opened, or an\n"
    "EXPR without a value (the others are still printed), 2 bad usage.\n",
    runXPath};

}  // namespace orvane::tool
