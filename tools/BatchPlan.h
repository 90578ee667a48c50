// The plan of a batch of orvane project, the same in every shard of it:
// its data files, formats and languages in unit order (see BatchSummary.h),
// every output of the whole batch named and checked against the others, and
// the units that this run does (all of them, or those of its shard).
#pragma once

#include "tools/Tool.h"
#include "tools/WorkflowTool.h"

#include <cstddef>
#include <string>
#include <vector>

namespace orvane::tool {

// What orvane project asks of a batch.
struct BatchRequest {
    std::vector<std::string> sources;  // files or folders, as given
    std::vector<int> formats;
    std::string outputFolder;
    std::string pattern = "{stem}.{lang}.{format}.html";
    int jobs = 0;  // 0: one worker a processor
    bool expert = false;
    bool json = false;
    bool listUnits = false;  // print the units, one JSON object a line, and run nothing
    int shard = 1;           // --shard K/N: the units whose index i has i mod N = K - 1
    int shards = 1;
    OpeningOptions options;
};

struct SourceFile {
    std::string path;  // as found
    std::string dir;   // its folder below the folder argument, empty for a file argument
    std::string stem;  // its name without the last extension
};

// One unit of the batch: a data file in one format and one language.
struct PlannedUnit {
    std::size_t index = 0;  // its number in the whole batch
    std::size_t source = 0;
    int format = 0;
    std::string language;  // empty without --lang
    std::string output;
};

struct BatchPlan {
    std::vector<SourceFile> sources;     // in unit order
    std::vector<int> formats;            // in unit order
    std::vector<std::string> languages;  // in unit order; one empty without --lang
    std::size_t units = 0;               // of the whole batch
    std::vector<PlannedUnit> run;        // of this run: the whole batch, or one shard
};

// An exit code, after the failure line when the batch cannot be planned:
// no data file, a placeholder --name does not know, two outputs on one
// file, an output that is a device or a link.
int planBatch(const Tool &tool, const BatchRequest &request, BatchPlan &o_plan);
// --list-units: the units of the run on standard output, one JSON object a line.
int listUnits(const BatchPlan &plan);

}  // namespace orvane::tool
