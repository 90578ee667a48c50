// The summary of a batch as --json writes it and orvane batch-merge reads
// and writes it: the same shape for a whole batch, one shard of it and
// shards merged, so that merging the summaries of every shard gives what
// the whole batch run at once gives (its times aside), and a merged summary
// can be merged again.
//
// The units of a batch are its data files in byte order of their paths,
// times its formats in numeric order, times its languages in byte order;
// a unit's index in that order is its number, the same for every shard.
#pragma once

#include "tools/Untranslated.h"

#include <cstddef>
#include <string>
#include <vector>

namespace orvane::tool {

// What became of one unit: one data file in one format and one language.
struct UnitResult {
    std::size_t unit = 0;
    std::string source;
    std::string language;  // empty for a batch without --lang
    int format = 0;
    std::string output;  // empty for a unit that no summary holds
    bool ok = false;
    bool missing = false;  // no summary holds it (batch-merge only)
    std::string error;
    UntranslatedCodes untranslated;  // left in its output
};

// One run of orvane project: a whole batch (shard 1/1) or one shard.
struct ShardRun {
    int shard = 1;
    int shards = 1;
    std::size_t units = 0;
    std::size_t workers = 0;
    long long startedMs = 0;  // milliseconds since the epoch, UTC
    long long milliseconds = 0;
};

struct BatchSummary {
    // The whole batch, the same in every shard's summary.
    std::size_t units = 0;
    std::vector<std::string> sources;  // in unit order
    std::vector<int> formats;
    std::vector<std::string> languages;
    // What the summary holds.
    std::vector<ShardRun> runs;
    std::vector<UnitResult> results;  // in unit order
};

// The unit of that number in a batch of these files, formats and languages.
void unitAt(const BatchSummary &i_batch, std::size_t i_unit, std::size_t &o_source, int &o_format,
            std::string &o_language);
// "data/site0.xml (fr, format 1)"; "und" stands for no language.
std::string unitName(const std::string &i_source, const std::string &i_language, int i_format);

// The summary as one line of JSON.
std::string summaryJson(const BatchSummary &i_summary);
// Reads what summaryJson wrote; false with the reason. Results marked
// missing are left out: they are what a merge found absent, not results.
bool readSummary(const std::string &i_bytes, BatchSummary &o_summary, std::string &o_why);

// Counts over the results.
std::size_t writtenCount(const BatchSummary &i_summary);
std::size_t missingCount(const BatchSummary &i_summary);
std::size_t workerCount(const BatchSummary &i_summary);
// From the first start to the last end of its runs.
long long spanMilliseconds(const BatchSummary &i_summary);

// Wall-clock milliseconds since the epoch, now.
long long nowMilliseconds();

}  // namespace orvane::tool
