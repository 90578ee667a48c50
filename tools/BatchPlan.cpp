/*
 * Turns the arguments of a batch into numbered units, each with an output name, and prints the
 * units of a run on request. planBatch collects and sorts the data files, sorts the formats and
 * languages and drops their repeats, then walks all three in nested loops, so a unit's index
 * depends on the request and not on the shard. Each output is named from the pattern and entered
 * in a map of owners before its unit is considered for the run, so a clash also stops a shard that
 * would do neither unit. listUnits expects a plan that planBatch has filled.
 */
#include "tools/BatchPlan.h"

#include "tools/BatchSummary.h"
#include "tools/FileChecks.h"
#include "tools/Json.h"
#include "tools/Messages.h"
#include "tools/Scratch.h"

#include <algorithm>
#include <filesystem>
#include <map>

namespace orvane::tool {
namespace {

namespace fs = std::filesystem;

// The --lang of a batch run without one.
const char kNoLanguage[] = "und";

// Cuts at the last dot: "a.b.xml" gives "a.b". A name whose last dot comes first, such as ".xml",
// stays whole, since cutting it would leave an empty stem.
std::string stemOf(const std::string &i_name) {
    std::size_t dot = i_name.rfind('.');
    return dot == std::string::npos || dot == 0 ? i_name : i_name.substr(0, dot);
}

// The data files of the arguments: folders stand for their *.xml, the
// output folder left out.
bool findSources(const std::vector<std::string> &i_arguments, const std::string &i_outputFolder,
                 std::vector<SourceFile> &o_sources, Failure &o_failure) {
    std::vector<FoundFile> files;
    std::string why;
    if (!findFiles(i_arguments, {"*.xml"}, i_outputFolder, files, why)) {
        o_failure = {"cannot project the batch", why, "check the path", ""};
        return false;
    }
    for (const FoundFile &file : files)
        o_sources.push_back({file.path, file.dir, stemOf(fs::path(file.path).filename().string())});
    // The order of the units: every shard of a batch finds the same.
    std::sort(o_sources.begin(), o_sources.end(),
              [](const SourceFile &i_left, const SourceFile &i_right) { return i_left.path < i_right.path; });
    // The search itself worked, but without this test a folder with no data file would go on as a
    // batch of zero units and end in success.
    if (o_sources.empty()) {
        o_failure = {"nothing to project", "the folders given hold no *.xml file", "", ""};
        return false;
    }
    return true;
}

// The name of an output from the pattern; false for a placeholder it does not know.
bool expand(const std::string &i_pattern, const SourceFile &i_source, const std::string &i_language, int i_format,
            std::string &o_name, std::string &o_error) {
    o_name.clear();
    for (std::size_t i = 0; i < i_pattern.size(); ++i) {
        if (i_pattern[i] != '{') {
            o_name += i_pattern[i];
            continue;
        }
        // An unclosed brace leaves its '{' at the front of key, which then matches no known name
        // and ends in the error below. The branches that use end therefore have a real position.
        std::size_t end = i_pattern.find('}', i);
        const std::string key = end == std::string::npos ? i_pattern.substr(i) : i_pattern.substr(i + 1, end - i - 1);
        if (key == "stem") o_name += i_source.stem;
        else if (key == "lang") o_name += i_language;
        else if (key == "format") o_name += std::to_string(i_format);
        else if (key == "dir") {
            // With an empty dir, "{dir}/{stem}.html" would expand to "/a.html", and joining an
            // absolute path to the output folder discards the folder. Moving end past the slash
            // gives "a.html".
            o_name += i_source.dir;
            // "{dir}/" of a file at the top of its folder is nothing at all.
            if (i_source.dir.empty() && end + 1 < i_pattern.size() && i_pattern[end + 1] == '/') ++end;
        } else {
            o_error = "--name knows {stem}, {dir}, {lang} and {format}, not {" + key + "}";
            return false;
        }
        i = end;
    }
    return true;
}

}  // namespace

// Needs an o_plan that is still empty: sources, units and run are added to, not reset. On failure
// the plan may be left partly filled.
int planBatch(const Tool &tool, const BatchRequest &request, BatchPlan &o_plan) {
    Failure failure;
    if (!findSources(request.sources, request.outputFolder, o_plan.sources, failure)) return printFailure(failure);
    o_plan.languages = tool.settings.languages;
    std::sort(o_plan.languages.begin(), o_plan.languages.end());
    o_plan.languages.erase(std::unique(o_plan.languages.begin(), o_plan.languages.end()), o_plan.languages.end());
    // One empty language keeps the innermost loop running once for each file and format; with no
    // entry the batch would have no units.
    if (o_plan.languages.empty()) o_plan.languages.push_back(std::string());
    o_plan.formats = request.formats;
    std::sort(o_plan.formats.begin(), o_plan.formats.end());
    o_plan.formats.erase(std::unique(o_plan.formats.begin(), o_plan.formats.end()), o_plan.formats.end());
    // Every output of the whole batch named before anything runs, whichever
    // shard this is: two that would land on one file, or on a data file,
    // stop every shard alike before it begins.
    std::map<std::string, std::string> owners;
    // The data files claim their paths first, so an output that would overwrite one meets an owner
    // in the loop below.
    for (const SourceFile &source : o_plan.sources) {
        std::error_code ignored;
        owners[fs::weakly_canonical(source.path, ignored).string()] = "the data file " + source.path;
    }
    for (std::size_t s = 0; s < o_plan.sources.size(); ++s)
        for (int format : o_plan.formats)
            for (const std::string &language : o_plan.languages) {
                PlannedUnit unit;
                // Files outermost, languages innermost is the order unitAt in BatchSummary.cpp
                // computes back. With 2 formats and 3 languages, the third language of the second
                // format of the second file is 1*6 + 1*3 + 2 = 11.
                unit.index = o_plan.units++;
                unit.source = s;
                unit.format = format;
                unit.language = language;
                std::string name, error;
                if (!expand(request.pattern, o_plan.sources[s], language.empty() ? kNoLanguage : language, format, name,
                            error))
                    return usageError(kProjectCommand, error);
                unit.output = (fs::path(request.outputFolder) / name).lexically_normal().string();
                std::error_code ignored;
                // The output need not exist yet: weakly_canonical resolves the part of the path
                // that does, so two spellings of one place give the same key.
                const std::string key = fs::weakly_canonical(unit.output, ignored).string();
                const std::string owner = unitName(o_plan.sources[s].path, language, format);
                auto known = owners.find(key);
                if (known != owners.end())
                    return printFailure({"cannot start the batch",
                                         known->second + " and " + owner + " would both be written to " + unit.output,
                                         "put {dir} in --name, or give --name a pattern that tells them apart", ""});
                owners[key] = owner;
                // Indexes count from 0 and shards from 1: shard 2 of 3 takes units 1, 4, 7 and so
                // on. The shard count must be at least 1, as it is the divisor.
                if (unit.index % static_cast<std::size_t>(request.shards) ==
                    static_cast<std::size_t>(request.shard - 1))
                    o_plan.run.push_back(unit);
            }
    return kOk;
}

// The lines are built in full before the one write. A shard that got no unit yields empty text and
// still succeeds.
int listUnits(const BatchPlan &plan) {
    std::string lines;
    for (const PlannedUnit &unit : plan.run)
        lines += "{\"unit\":" + std::to_string(unit.index) +
                 ",\"source\":" + jsonString(plan.sources[unit.source].path) +
                 ",\"format\":" + std::to_string(unit.format) + ",\"language\":" + jsonString(unit.language) +
                 ",\"output\":" + jsonString(unit.output) + "}\n";
    std::string error;
    if (!writeStandardOutput(lines, error)) return fail(kFailed, error);
    return kOk;
}

}  // namespace orvane::tool
