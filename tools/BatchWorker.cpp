// The worker of a batch (orvane __worker, started by orvane project): loads
// the library once, reads units on standard input, opens each data file in
// its language, projects every format asked, and reports each output on
// standard output. Its work folder (ORVANE_WORK_DIR) is its own.
#include "tools/Batch.h"
#include "tools/CodeScan.h"
#include "tools/Library.h"
#include "tools/Messages.h"
#include "tools/Untranslated.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace orvane::tool {
namespace {

void send(const std::vector<std::string> &i_fields) {
    std::string line = joinFields(i_fields) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

// U, unit id, source path, source as shown, language, then format and target pairs.
void runUnit(Tool &tool, const OpeningOptions &options, bool expert, const std::vector<std::string> &unit) {
    const std::string &id = unit[1];
    std::vector<std::pair<int, std::string>> outputs;
    for (std::size_t i = 5; i + 1 < unit.size(); i += 2) outputs.push_back({std::atoi(unit[i].c_str()), unit[i + 1]});
    Failure failure;
    bool ready = true;
    if (unit[4] != tool.language) {
        T_ErrorReport report{};
        const std::string codePage = tool.settings.codePageLanguage.empty() ? unit[4] : tool.settings.codePageLanguage;
        ready = tool.api.SetLanguage(codePage.c_str(), unit[4].c_str(), 0, &report) == 1;
        if (ready) tool.language = unit[4];
        else failure = {"cannot set the language " + unit[4], "", "", describe(report)};
    }
    OpenedSource source;
    source.path = unit[2];
    source.shown = unit[3];
    if (ready) ready = openSource(tool, options, source, failure);
    bool mayHoldCodes = false;
    std::vector<std::string> inputs = {source.path};
    for (const auto &output : outputs) {
        if (!ready) {
            send({"O", id, std::to_string(output.first), "0", formatFailure(failure)});
            continue;
        }
        Failure projection;
        bool written =
            projectFormat(tool, options, source, output.first, expert, output.second, output.second, projection);
        send({"O", id, std::to_string(output.first), written ? "1" : "0", written ? "" : formatFailure(projection)});
        if (!written) continue;
        mayHoldCodes = mayHoldCodes || fileMayHoldCodes(output.second);
        if (const TemplateEntry *entry = templateBehind(tool, options, source, output.first))
            inputs.push_back(entry->path);
    }
    UntranslatedCodes codes;
    if (mayHoldCodes && !tool.language.empty()) codes = untranslatedCodes(tool, inputs);
    std::string ids;
    for (const std::string &code : codes.ids) ids += (ids.empty() ? "" : " ") + code;
    send({"D", id, std::to_string(codes.uses), ids});
}

int runWorker(Tool &tool, Arguments &arguments) {
    OpeningOptions options;
    std::string error;
    if (!takeOpeningOptions(arguments, options, error)) return usageError(kBatchWorkerCommand, error);
    const bool expert = takeFlag(arguments, "--expert");
    if (!tool.language.empty()) {
        // The dictionaries are loaded once, each for the language it declares.
        if (applyLanguage(tool, tool.language) != kOk) return kFailed;
        if (addDictionaries(tool, tool.settings.languages) != kOk) return kFailed;
    }
    if (!initialiseWorkflow(tool, options)) return kFailed;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::vector<std::string> unit = splitFields(line);
        if (unit.size() >= 5 && unit[0] == "U") runUnit(tool, options, expert, unit);
    }
    return kOk;
}

}  // namespace

const Command kBatchWorkerCommand = {"__worker", "__worker (started by orvane project)",           "", "",
                                     runWorker,  kNeedsLibrary | kManagesLanguages | kUsesWorkflow};

}  // namespace orvane::tool
