// The benchmark program, orvane_bench: what its three parts share.
//
//   orvane_bench data DIR SIZE_MB...   generates the documents (BenchData.cpp)
//   orvane_bench run ...               runs every row and writes the results (BenchRun.cpp)
//   orvane_bench child KIND ARG...     one measurement, in its own process (BenchChild.cpp)
#pragma once

#include <string>
#include <vector>

namespace bench {

int generateData(int argc, char **argv);
int runRows(int argc, char **argv);
// Prints "metric nanoseconds" lines; 0 on success.
int runChild(int argc, char **argv);

// A record of a modifications file, one a line: "T|A <tab> path <tab> value"
// (a text or an attribute), the same updates for the library and xmlstarlet.
struct Modification {
    bool attribute = false;
    std::string path;
    std::string value;
};
std::vector<Modification> readModifications(const std::string &path);

// The reads of the XPath rows, made by the library on its held file and by
// libxml2 on a tree of its own; each is a metric of both children. A read is
// judged against libxml2's evaluation (ratio), or against a time per call
// where libxml2 walks the whole tree for a plain path.
struct Read {
    const char *metric;
    const char *expression;
    bool text;          // read as a string (GetStringEx), else as a number (GetIntEx)
    double maxMicros;   // at most this per call; -1: none
    double ratioLimit;  // at most this against libxml2's evaluation; -1: none
};
inline constexpr Read kReads[] = {
    {"plain_int", "/Project/Settings/Group_003/Param_001", false, 5, -1},
    {"plain_string", "/Project/Settings/Group_003/Param_001", true, 5, -1},
    {"paren", "(/Project/Settings/Group_003/Param_001)", false, -1, 1.1},
    {"count", "count(/Project/Settings/Group_050/*)", false, -1, 1.1},
    {"descendant", "count(//Group_050/Param_001)", false, -1, 1.1},
    {"attribute", "/Project/Settings/Group_099/Param_099/@max", false, -1, -1},
    {"predicate", "/Project/Settings/Group_010[@order='10']/Param_005", false, -1, -1},
    {"sum", "sum(/Project/Settings/Group_001/*)", false, -1, -1},
    {"records", "count(/Project/Data/Record)", false, -1, -1},
    {"record_by_id", "count(/Project/Data/Record[@id='r0001000']/Values/V)", false, -1, -1},
};

// The templates of the workflow opening: Modeles/bench_01.xsl .. bench_20.xsl.
constexpr int kTemplates = 20;

// The units of the large dictionaries (dictionaries/fr_120000.xlf and its
// XLIFF 2.0 twin), about 12 MB each.
constexpr int kLargeDictionary = 120000;

// The data files of the batch rows: batch/data_01.xml .. data_20.xml.
constexpr int kBatchFiles = 20;

}  // namespace bench
