// The worker of a batch (orvane __worker, started by orvane project): loads
// the library once, reads openings on standard input, opens each data file
// in its language, projects every format asked, and reports each output on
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

// The codes as two fields: how many uses, and the ids separated by spaces.
void appendCodes(std::vector<std::string> &io_fields, const UntranslatedCodes &i_codes) {
    std::string ids;
    for (const std::string &code : i_codes.ids) ids += (ids.empty() ? "" : " ") + code;
    io_fields.push_back(std::to_string(i_codes.uses));
    io_fields.push_back(ids);
}

// U, opening id, source path, source as shown, language, then format and
// target pairs. Answers O (each output), C (the codes left in each output
// that may hold some) and D (the codes left in all its outputs together).
void runOpening(Tool &tool, const OpeningOptions &options, bool expert, const std::vector<std::string> &unit) {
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
    // The inputs whose codes may be left: the data file, then the template of
    // each output written that may hold codes.
    std::vector<std::string> inputs = {source.path};
    std::vector<std::pair<int, std::size_t>> withCodes;  // format, its template in inputs (0: none known)
    for (const auto &output : outputs) {
        if (!ready) {
            send({"O", id, std::to_string(output.first), "0", formatFailure(failure)});
            continue;
        }
        Failure projection;
        bool written =
            projectFormat(tool, options, source, output.first, expert, output.second, output.second, projection);
        send({"O", id, std::to_string(output.first), written ? "1" : "0", written ? "" : formatFailure(projection)});
        if (!written || !fileMayHoldCodes(output.second)) continue;
        const TemplateEntry *entry = templateBehind(tool, options, source, output.first);
        if (entry != nullptr) inputs.push_back(entry->path);
        withCodes.push_back({output.first, entry != nullptr ? inputs.size() - 1 : 0});
    }
    UntranslatedCodes all;
    if (!withCodes.empty() && !tool.language.empty()) {
        const std::vector<UntranslatedCodes> each = untranslatedCodesOfEach(tool, inputs);
        for (const auto &output : withCodes) {
            std::vector<std::string> fields = {"C", id, std::to_string(output.first)};
            appendCodes(fields, output.second == 0 ? each[0] : combinedCodes({&each[0], &each[output.second]}));
            send(fields);
        }
        std::vector<const UntranslatedCodes *> parts;
        for (const UntranslatedCodes &codes : each) parts.push_back(&codes);
        all = combinedCodes(parts);
    }
    std::vector<std::string> done = {"D", id};
    appendCodes(done, all);
    send(done);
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
        if (unit.size() >= 5 && unit[0] == "U") runOpening(tool, options, expert, unit);
    }
    return kOk;
}

}  // namespace

const Command kBatchWorkerCommand = {"__worker", "__worker (started by orvane project)",           "", "",
                                     runWorker,  kNeedsLibrary | kManagesLanguages | kUsesWorkflow};

}  // namespace orvane::tool
