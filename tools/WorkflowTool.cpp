#include "tools/WorkflowTool.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fnmatch.h>

namespace orvane::tool {
namespace {

// What the library's string reads leave when an expression cannot be read.
const char kDefaultValue[] = "DEFAULT VALUE";

std::string readString(Tool &tool, const std::string &file, const char *expression) {
    char value[256] = {};
    // The answer is 0 without a language; the UTF-8 value is still there.
    tool.api.XPath_GetString(file.c_str(), expression, value, sizeof value);
    std::string text = value;
    return text == kDefaultValue ? std::string() : text;
}

float versionOf(const std::string &text) {
    float version = 0.0f;
    if (std::sscanf(text.c_str(), "%f", &version) != 1) version = 0.0f;
    return version;
}

bool parseInt(const std::string &text, int &value) {
    if (text.empty()) return false;
    char *end = nullptr;
    long number = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || number < -2147483647L - 1 || number > 2147483647L) return false;
    value = static_cast<int>(number);
    return true;
}

}  // namespace

bool takeOpeningOptions(Arguments &arguments, OpeningOptions &options, std::string &error) {
    options.validate = takeFlag(arguments, "--validate");
    takeOption(arguments, "--version", options.version, error);
    if (!error.empty()) return false;
    takeOption(arguments, "--type", options.type, error);
    if (!error.empty()) return false;
    int type = 0;
    if (!options.type.empty() && !parseInt(options.type, type)) {
        error = "--type needs a number, not " + options.type;
        return false;
    }
    if (options.version.empty() != options.type.empty()) {
        error = "--version and --type go together";
        return false;
    }
    return true;
}

int initialiseAndOpen(Tool &tool, const std::string &source, const OpeningOptions &options, short formats[22]) {
    T_ErrorReport report{};
    if (!tool.api.InitialisationXML(options.validate ? 1 : 0, &report))
        return fail(kFailed, "cannot read the templates of " + tool.installDir + "Modeles/: " + describe(report));
    int answer = 0;
    if (!options.type.empty()) {
        int type = 0;
        parseInt(options.type, type);
        answer = tool.api.OuvertureTraductionExXML(source.c_str(), formats, options.version.c_str(), &type, &report);
    } else {
        answer = tool.api.OuvertureTraductionXML(source.c_str(), formats, &report);
    }
    if (!answer) return fail(kFailed, "cannot open " + source + ": " + describe(report));
    return kOk;
}

std::string templateBehind(Tool &tool, const std::string &source, const OpeningOptions &options, int type, int format) {
    const std::string modeles = tool.installDir + "Modeles/";
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto &entry : std::filesystem::directory_iterator(modeles, ignored)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(ignored) && fnmatch("*.xsl", name.c_str(), FNM_CASEFOLD) == 0) names.push_back(name);
    }
    // The catalogue's order: the first one found wins among duplicates.
    std::sort(names.begin(), names.end());
    const float version = versionOf(
        options.version.empty() ? readString(tool, source, "//XML_InfosGenerales/version/text()") : options.version);
    for (const std::string &name : names) {
        const std::string path = modeles + name;
        int templateFormat = 0, templateType = 0;
        if (!tool.api.XPath_GetInt(path.c_str(), "number(//XML_InfosGenerales/formatSortie)", &templateFormat) ||
            !tool.api.XPath_GetInt(path.c_str(), "number(//XML_InfosGenerales/typeFichier)", &templateType))
            continue;
        if (templateFormat != format || static_cast<short>(templateType) != static_cast<short>(type)) continue;
        if (versionOf(readString(tool, path, "//XML_InfosGenerales/version/text()")) == version) return name;
    }
    return std::string();
}

}  // namespace orvane::tool
