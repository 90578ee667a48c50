// orvane xpath: values read out of an XML file by XPath. The library reads
// them (on its held-open file, decrypted with a key, or one-shot for joined
// values); --json, which needs each value's XPath type, evaluates with
// libxml2 in the command.
#include "tools/Ciphers.h"
#include "tools/Diagnosis.h"
#include "tools/Json.h"
#include "tools/KeyOption.h"
#include "tools/Messages.h"
#include "tools/Scratch.h"
#include "tools/Tool.h"
#include "tools/XmlFiles.h"

#include <libxml/xpathInternals.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace orvane::tool {
namespace {

// Value, Number and Integer read from the file the library holds open, Strings makes its own read
// of the file for each expression, and Json never opens the file through the library's XPath calls
// but evaluates in this command.
enum class Mode { Value, Number, Integer, Strings, Json };

struct Request {
    Mode mode = Mode::Value;
    bool hostCodePage = false;
    // The default ends each joined value with a newline, so --strings alone prints one value a
    // line without any trimming.
    std::string separator = "\n";
    // Kept apart from the separator's text because --separator with a newline as its value must
    // still count as given: it decides whether the last separator is cut off before printing.
    bool separatorGiven = false;
    std::string file;   // the path the library reads
    std::string shown;  // as the user named it
    std::vector<std::string> expressions;
};

// Why libxml2 cannot evaluate the expression: its compiler's message, or
// what the library's evaluation printed.
std::string expressionProblem(const std::string &i_expression) {
    // xmlGetLastError keeps an error until another replaces it, so without this reset a failure
    // left from an earlier call could be blamed on this expression.
    xmlResetLastError();
    XPathExpression compiled(xmlXPathCompile(reinterpret_cast<const xmlChar *>(i_expression.c_str())));
    if (!compiled) {
        const xmlError *error = xmlGetLastError();
        std::string message = error != nullptr && error->message != nullptr ? error->message : "syntax error";
        while (!message.empty() && message.back() == '\n') message.pop_back();
        // The offset counts from zero and users count from one: offset 7 is printed as character
        // 8. An offset of zero adds no position at all.
        std::string where =
            error != nullptr && error->int1 > 0 ? " at character " + std::to_string(error->int1 + 1) : std::string();
        return "it is not a valid XPath expression (" + message + where + ")";
    }
    // The expression compiles, so the failure came from its evaluation. The text holds what was
    // printed since the last clearLibraryMessages, which is why callers clear before each
    // expression. An empty answer means no reason was found, and the callers then use their own.
    std::string message = firstLibraryMessage();
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    return message.empty() ? std::string() : "libxml2 says: " + message;
}

// Explains one expression that gave no value and returns kFailed, so that the caller can note the
// status and go on with the next one. What libxml2 has to say goes before i_why: for --strings
// with count(//a), which compiles, the caller's reason about not selecting nodes appears only if
// libxml2 printed nothing.
int reportNoValue(const Request &i_request, const std::string &i_expression, const std::string &i_export,
                  const std::string &i_why) {
    std::string why = expressionProblem(i_expression);
    if (why.empty()) why = i_why;
    printFailure({"cannot read " + i_expression + " from " + i_request.shown, why, "", i_export});
    return kFailed;
}

// Node-set values joined: the size first, then the text (ORVANE_XPath_GetStrings).
bool readStrings(const Tool &tool, const Request &request, const std::string &expression, std::string &o_value) {
    // A size of zero makes the first call a question about the room needed; the one-byte probe
    // only gives it a valid address to receive.
    int size = 0;
    char probe[1];
    // A size below one counts as a failure too, so the buffer made next is never empty.
    if (!tool.api.XPath_GetStrings(request.file.c_str(), expression.c_str(), request.separator.c_str(), probe, &size) ||
        size < 1)
        return false;
    std::vector<char> buffer(static_cast<std::size_t>(size));
    if (!tool.api.XPath_GetStrings(request.file.c_str(), expression.c_str(), request.separator.c_str(), buffer.data(),
                                   &size))
        return false;
    // The copy ends at the first null byte, so spare room in the buffer does not reach the value.
    o_value.assign(buffer.data());
    return true;
}

// The string value from the held file; the buffer grows while the value fills it.
bool readHeldString(const Tool &tool, const std::string &expression, bool convert, std::string &o_value) {
    // The sizes run 4096, 32768, 262144 and so on, eight times larger at each turn, up to 2^30,
    // which still fits the int that the call takes. Each turn reads the whole value again from the
    // held file, so nothing is pieced together.
    for (std::size_t size = 4096; size <= (std::size_t{1} << 30); size *= 8) {
        std::vector<char> buffer(size);
        if (!tool.api.XPath_GetStringEx(expression.c_str(), buffer.data(), static_cast<int>(size), convert ? 1 : 0))
            return false;
        o_value.assign(buffer.data());
        // A value cut to whole characters leaves up to three more bytes unused.
        if (o_value.size() + 4 < size) return true;
    }
    return true;
}

// One JSON object for one expression: its XPath type and value (or values).
std::string jsonOf(xmlXPathContext *io_pContext, const std::string &i_expression, bool &o_ok) {
    std::string line = "{\"expression\":" + jsonString(i_expression);
    // Keeps the messages of the previous expression out of this one's error text.
    clearLibraryMessages();
    XPathObject result(xmlXPathEvalExpression(reinterpret_cast<const xmlChar *>(i_expression.c_str()), io_pContext));
    // The caller learns of the failure through this flag, because the returned line is a complete
    // JSON object either way and is printed in both cases.
    o_ok = result != nullptr;
    if (!result) {
        // Compiling again tells a syntax error, which has a position, from an expression that
        // compiles but fails when evaluated, such as a call to an unknown function.
        std::string why = expressionProblem(i_expression);
        return line + ",\"error\":" + jsonString(why.empty() ? "no value" : why) + "}";
    }
    switch (result->type) {
    case XPATH_NODESET: {
        line += ",\"type\":\"node-set\",\"values\":[";
        xmlNodeSet *nodes = result->nodesetval;
        // An empty node set can come with a null nodesetval; it is printed as an empty array, not
        // as an error.
        for (int i = 0; nodes != nullptr && i < nodes->nodeNr; ++i) {
            // The cast returns a string allocated by libxml2, which the XmlString owns and
            // releases at each turn.
            XmlString value(xmlXPathCastNodeToString(nodes->nodeTab[i]));
            line += (i == 0 ? "" : ",") + jsonString(reinterpret_cast<const char *>(value.get()));
        }
        return line + "]}";
    }
    case XPATH_BOOLEAN:
        return line + ",\"type\":\"boolean\",\"value\":" + (result->boolval ? "true" : "false") + "}";
    case XPATH_NUMBER: {
        // JSON has no NaN or infinity: those are null, as JSON.stringify writes them.
        std::string value = "null";
        if (std::isfinite(result->floatval)) {
            // The number is written without quotes, in XPath's own form: 10.5 stays 10.5 and 3 has
            // no decimal point.
            XmlString text(xmlXPathCastNumberToString(result->floatval));
            value = reinterpret_cast<const char *>(text.get());
        }
        return line + ",\"type\":\"number\",\"value\":" + value + "}";
    }
    // Strings arrive here, and a result of some other type is cast to a string, so each successful
    // evaluation gives a value.
    default: {
        XmlString text(xmlXPathCastToString(result.get()));
        return line + ",\"type\":\"string\",\"value\":" + jsonString(reinterpret_cast<const char *>(text.get())) + "}";
    }
    }
}

// Parses the document here, evaluates the expressions in order and prints their lines together at
// the end. An expression that fails gets an object with an error and turns the status to kFailed,
// while the others are still evaluated. Failures of the file, the decryption or the parse end the
// run before anything is printed.
int runJson(Tool &tool, const Request &request, const Key &key) {
    const std::string what = "cannot read " + request.shown;
    XmlError error;
    Document document;
    if (key.given()) {
        // Decrypted by the library into memory, then read here.
        OutputArgument clear("-", ".xml");
        std::string path, bytes, problem;
        Failure failure;
        // The order matters: path names the place the decryption writes to, and read can fetch the
        // bytes only after decryptThroughLibrary has filled it.
        if (!clear.path(path, problem)) return printFailure({what, problem, "", ""});
        if (!decryptThroughLibrary(tool, what, request.file, request.shown, key, path, failure))
            return printFailure(failure);
        if (!clear.read(bytes, problem)) return printFailure({what, problem, "", ""});
        // Parsed from memory, the document has no folder, so the external files it refers to are
        // not loaded; parseFile below allows those under the document's folder.
        document = parseMemory(bytes, error);
    } else {
        document = parseFile(request.file, error);
    }
    if (!document)
        return printFailure(
            {what, request.shown + " is not well-formed XML (" + error.text() + ")", "correct it and run again", ""});
    // The context points into the document without owning it. Declared after it, it is destroyed
    // first; keep that order.
    XPathContext context(xmlXPathNewContext(document.get()));
    if (!context) return printFailure({what, "out of memory", "", ""});
    int status = kOk;
    std::string out;
    for (const std::string &expression : request.expressions) {
        bool ok = false;
        out += jsonOf(context.get(), expression, ok) + "\n";
        // Set on failure only, so a later success does not hide an earlier error.
        if (!ok) status = kFailed;
    }
    std::string problem;
    if (!writeStandardOutput(out, problem)) return printFailure({what, problem, "", ""});
    return status;
}

// Takes the options out of the arguments first, so that what remains is FILE followed by the
// expressions. It then checks the combinations, makes sure the file can be read, and either hands
// over to runJson or reads the values one by one through the library.
int runXPath(Tool &tool, Arguments &arguments) {
    const Command &command = kXPathCommand;
    Key key;
    std::string error;
    if (!key.take(arguments, error)) return usageError(command, error);
    Request request;
    request.separatorGiven = takeOption(arguments, "--separator", request.separator, error);
    // An absent option and a bad one both have to be told apart from a good one, and the error
    // text is what marks the bad one.
    if (!error.empty()) return usageError(command, error);
    // Giving --separator selects joined values by itself, so --strings --separator S counts as one
    // choice in the sum below, not two.
    const bool strings = takeFlag(arguments, "--strings") || request.separatorGiven;
    const bool string = takeFlag(arguments, "--string");
    const bool number = takeFlag(arguments, "--number");
    const bool integer = takeFlag(arguments, "--integer");
    const bool json = takeFlag(arguments, "--json");
    request.hostCodePage = takeFlag(arguments, "--host-codepage");
    if (strings + string + number + integer + json > 1)
        return usageError(command, "choose one of --string, --number, --integer, --strings (or --separator), --json");
    // --string needs no case of its own: it names the default and falls through to Mode::Value.
    request.mode = strings   ? Mode::Strings
                   : number  ? Mode::Number
                   : integer ? Mode::Integer
                   : json    ? Mode::Json
                             : Mode::Value;
    if (request.mode == Mode::Strings && key.given())
        return usageError(command, "joined values are read from a plain file only; use --json with a key");
    if (request.hostCodePage && request.mode != Mode::Value)
        return usageError(command, "--host-codepage converts string values (the default, or --string)");
    if (request.hostCodePage && tool.language.empty())
        return usageError(command, "--host-codepage needs --lang: the code page is the language's");
    // The known options are gone by now, so two leading dashes mean a mistyped one. A lone - for
    // standard input and an expression such as -5 pass; an expression starting with two dashes has
    // to be written another way, for example with a space in front.
    for (const std::string &argument : arguments)
        if (argument.size() > 1 && argument[0] == '-' && argument[1] == '-')
            return usageError(command, "unknown option " + argument);
    if (arguments.size() < 2) return usageError(command, "a FILE and at least one EXPR are needed");
    request.shown = shownName(arguments[0]);
    request.expressions.assign(arguments.begin() + 1, arguments.end());
    if (!inputPath(arguments[0], ".xml", request.file, error))
        return printFailure({"cannot read " + request.shown, error, "", ""});
    // Checked before the library opens the file, so that a wrong path is reported as such and not
    // as a document that cannot be parsed.
    std::string unreadable = unreadableFile(request.file);
    if (!unreadable.empty()) return printFailure({"cannot read " + request.shown, unreadable, "check the path", ""});
    // Leaves before the held open below, so there is no held file to close on this path.
    if (request.mode == Mode::Json) return runJson(tool, request, key);

    // Joined values have no held-file form: each expression is a one-shot
    // read. The others are read from one parse of the file, held open.
    const bool held = request.mode != Mode::Strings;
    if (held) {
        // From here on, the collected messages belong to this open.
        clearLibraryMessages();
        if (key.given() ? !tool.api.XPath_OpenEx(request.file.c_str(), key.data(), key.size())
                        : !tool.api.XPath_Open(request.file.c_str())) {
            const std::string what = "cannot open " + request.shown;
            // With a key, a refused open may come from the key or the encryption as well as from
            // the XML, so the explanation is left to explainDecryption.
            if (key.given())
                return printFailure(explainDecryption(tool, what, request.file, request.shown, key, std::string(),
                                                      answeredZero("XPath_OpenEx")));
            // A reference that was refused is the more precise reason; the check for malformed XML
            // is made only when there is none.
            std::string why = refusedReference(request.shown);
            if (why.empty()) why = malformedFile(request.file, request.shown);
            return printFailure({what, why, "correct it and run again", answeredZero("XPath_Open")});
        }
    }
    int status = kOk;
    // A failed expression sets the status and the loop goes on, so the values that can be read are
    // still printed, in order. No later success resets the status.
    for (const std::string &expression : request.expressions) {
        std::string value;
        clearLibraryMessages();
        if (request.mode == Mode::Strings) {
            if (!readStrings(tool, request, expression, value)) {
                status = reportNoValue(request, expression, answeredZero("XPath_GetStrings"),
                                       "it does not select nodes (a number, a string or a boolean)");
                continue;
            }
            // The library writes the separator after every value, the last one too.
            if (request.separatorGiven) {
                // With the separator ", " the library gives "a, b, "; two characters are cut and
                // "a, b" remains, then the newline ends the line. The size check keeps the
                // unsigned subtraction from wrapping when the value is shorter than the separator.
                if (value.size() >= request.separator.size()) value.resize(value.size() - request.separator.size());
                value += '\n';
            }
        } else if (request.mode == Mode::Integer) {
            int read = 0;
            if (!tool.api.XPath_GetIntEx(expression.c_str(), &read)) {
                status =
                    reportNoValue(request, expression, answeredZero("XPath_GetIntEx"), "its value is not a number");
                continue;
            }
            value = std::to_string(read) + "\n";
        } else {
            // number(...) as XPath writes numbers: 10.5, 3, NaN.
            const std::string read = request.mode == Mode::Number ? "number(" + expression + ")" : expression;
            // hostCodePage can be true only in Mode::Value, since runXPath has refused it with the
            // other modes, so numbers are never converted.
            if (!readHeldString(tool, read, request.hostCodePage, value)) {
                status = reportNoValue(request, expression, answeredZero("XPath_GetStringEx"), std::string());
                continue;
            }
            value += '\n';
        }
        std::string problem;
        if (!writeStandardOutput(value, problem)) {
            status = printFailure({"cannot write the value of " + expression, problem, "", ""});
            // Output that failed once would fail for the remaining values too. Leaving by break,
            // not by return, still reaches the close below.
            break;
        }
    }
    // Every way out of the loop passes here, so a file opened above is closed exactly once.
    if (held) tool.api.XPath_Close();
    return status;
}

}  // namespace

// runXPath passes this entry to usageError for its messages. The help states rules that runXPath
// enforces, such as no key with --strings, the order of the values and the exit codes, so a change
// to one needs the same change in the other.
const Command kXPathCommand = {
    "xpath",
    "xpath FILE [--number | --integer | --json | --string [--host-codepage] | --strings | --separator S] "
    "[--key-file K | --key-env NAME] EXPR...",
    "read values by XPath",
    "usage: orvane xpath FILE [--number | --integer | --json | --string | --strings | --separator S]\n"
    "                    [--host-codepage] [--key-file K | --key-env NAME] EXPR...\n"
    "\n"
    "Reads values out of FILE (- for standard input), one line per EXPR, in order.\n"
    "\n"
    "  (default), --string  the value as XPath's string() gives it, trimmed: a\n"
    "                     number as XPath writes it (10.5, 3), a string, true or\n"
    "                     false, the text of the first node of a node set; UTF-8\n"
    "                     (ORVANE_XPath_GetStringEx on the held file)\n"
    "  --host-codepage    the string value in the Windows code page of --lang\n"
    "  --number           the number value, as XPath writes numbers (NaN when it\n"
    "                     is none): sum(//Item/@qty) gives 10.5\n"
    "  --integer          the number value truncated toward zero\n"
    "                     (ORVANE_XPath_GetIntEx): 10.5 gives 10\n"
    "  --json             one JSON object a line per EXPR: {\"expression\": ...,\n"
    "                     \"type\": \"number\"|\"string\"|\"boolean\"|\"node-set\",\n"
    "                     \"value\": ...} or, for a node set, \"values\": [...] (the\n"
    "                     string value of each node); NaN is null\n"
    "  --strings          the own text of every node EXPR selects, one a line\n"
    "                     (ORVANE_XPath_GetStrings: size, then text)\n"
    "  --separator S      the same, joined by S on one line\n" ORVANE_KEY_OPTIONS_HELP
    "                     FILE is decrypted and held open (ORVANE_XPath_OpenEx);\n"
    "                     not with --strings or --separator\n"
    "\n"
    "Every EXPR is read from one parse of the file; joined values are read\n"
    "one-shot for each EXPR.\n"
    "\n"
    "Examples:\n"
    "  orvane xpath project.xml 'count(//Param)'\n"
    "  orvane xpath project.xml --number 'sum(//Item/@qty)'\n"
    "  orvane xpath project.xml --separator ', ' '//Param/@name'\n"
    "  orvane xpath project.xml --json '//Param/@name' 'count(//Param)'\n"
    "  orvane xpath secret.xml --key-file project.key /Project/Owner\n"
    "\n"
    "Exit codes: 0 every value read, 1 a file that cannot be read or opened, or an\n"
    "EXPR without a value (the others are still printed), 2 bad usage.\n",
    runXPath,
    kNeedsLibrary | kNeedsLanguage};

}  // namespace orvane::tool
