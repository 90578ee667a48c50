// orvane project with several data files, formats or languages: a batch run
// by worker processes, each with a work folder of its own. A unit of the
// batch is one data file in one format and one language (see BatchPlan.h);
// --shard K/N runs every N-th of them, so that job engines can split a
// batch across machines. A worker opens one data file in one language for
// all the formats of it that the run has, so nothing is translated twice
// within a run.
#pragma once

#include "tools/BatchPlan.h"

#include <string>
#include <vector>

namespace orvane::tool {

int runBatch(Tool &tool, const BatchRequest &request);

// The lines between the batch and its workers: fields separated by tabs,
// with backslash, tab and line feed escaped inside a field.
std::string joinFields(const std::vector<std::string> &i_fields);
std::vector<std::string> splitFields(const std::string &i_line);

}  // namespace orvane::tool
