// One measurement of the benchmark, run in its own process.
#pragma once

#include <string>
#include <vector>

namespace bench {

// A record of a modifications file: "T|A <tab> path <tab> value".
struct Modification {
    bool attribute = false;
    std::string path;
    std::string value;
};
std::vector<Modification> readModifications(const std::string &path);

// child KIND ARG...: prints "metric nanoseconds" lines; 0 on success.
int runChild(int argc, char **argv);

}  // namespace bench
