// orvane project with several data files, formats or languages: a batch run
// by worker processes, each with a work folder of its own. A unit of work
// is one data file in one language: one opening gives all its formats, so
// nothing is translated twice within a batch.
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
    OpeningOptions options;
};

int runBatch(Tool &tool, const BatchRequest &request);

// The lines between the batch and its workers: fields separated by tabs,
// with backslash, tab and line feed escaped inside a field.
std::string joinFields(const std::vector<std::string> &i_fields);
std::vector<std::string> splitFields(const std::string &i_line);

}  // namespace orvane::tool
