// orvane project with several data files, formats or languages: a batch run
// by worker processes, each with a work folder of its own. A unit of the
// batch is one data file in one format and one language (see
// BatchSummary.h for their order); --shard K/N runs every N-th of them, so
// that job engines can split a batch across machines. A worker opens one
// data file in one language for all the formats of it that the run has,
// so nothing is translated twice within a run.
#pragma once

#include "tools/Tool.h"
#include "tools/WorkflowTool.h"

#include <string>
#include <vector>

namespace orvane::tool {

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

int runBatch(Tool &tool, const BatchRequest &request);

// The lines between the batch and its workers: fields separated by tabs,
// with backslash, tab and line feed escaped inside a field.
std::string joinFields(const std::vector<std::string> &i_fields);
std::vector<std::string> splitFields(const std::string &i_line);

}  // namespace orvane::tool
