// orvane batch-merge: the --json summaries of the shards of a batch made
// one, as the whole batch run at once writes it; the units that no summary
// holds are named and fail the merge.
#include "tools/BatchSummary.h"
#include "tools/FileChecks.h"
#include "tools/Messages.h"
#include "tools/Scratch.h"
#include "tools/Tool.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace orvane::tool {
namespace {

// Merging runs in two phases. Merge::add() reads one summary at a time, checks it against those
// already taken, and either takes it whole or leaves it out. Merge::finish() then fills the gaps
// with failed results, sorts, reports on standard error and writes the merged JSON on standard
// output. Both phases rest on one table that names, for each unit of the batch, the file holding
// it; kNobody marks a unit still without one.
constexpr std::size_t kNobody = static_cast<std::size_t>(-1);

// What tells two batches apart, empty when the summaries are of one batch.
std::string differenceOf(const BatchSummary &i_first, const BatchSummary &i_second) {
    // The first difference found is the one reported. Order within the lists counts too, since a
    // unit number stands for a position in them.
    if (i_first.sources != i_second.sources) return "their data files differ";
    if (i_first.formats != i_second.formats) return "their formats differ";
    if (i_first.languages != i_second.languages) return "their languages differ";
    return std::string();
}

// Prints the failure; answers false, for a summary left out.
bool leftOut(const Failure &i_failure) {
    printFailure(i_failure);
    return false;
}

// Shard 2 of 5 gives "2/5". markMissing() builds the same text by hand to look shards up, so the
// two forms must stay alike.
std::string shardLabel(const ShardRun &i_run) {
    return std::to_string(i_run.shard) + "/" + std::to_string(i_run.shards);
}

// Call finish() once, after at least one add() has succeeded: markMissing() does not enter the
// units it appends in m_holder, so a second call would append them again.
class Merge {
public:
    // False after a failure line when the file cannot be merged.
    bool add(const std::string &i_file);
    // True while no file has been taken, even if some were given and left out.
    bool empty() const { return m_files.empty(); }
    int finish();

private:
    // The units no summary holds, as failed results.
    void markMissing();

    // The units and lists come from the first file taken and stay fixed; runs and results grow
    // with each file.
    BatchSummary m_merged;
    // Files taken, in that order. m_holder and m_shardHolder keep indexes into it, so entries must
    // not be moved or erased.
    std::vector<std::string> m_files;
    std::vector<std::size_t> m_holder;                 // by unit, the file that holds it
    std::map<std::string, std::size_t> m_shardHolder;  // by "K/N", the file that holds it
    std::vector<std::string> m_missingShards;          // a failure line for each
};

bool Merge::add(const std::string &i_file) {
    const std::string what = "cannot merge " + i_file;
    std::string bytes, why;
    if (!readAll(i_file, bytes)) {
        // The reason may come back empty; a plain text then keeps the failure line from lacking a
        // cause.
        const std::string unreadable = unreadableFile(i_file);
        return leftOut({what, unreadable.empty() ? i_file + " cannot be read" : unreadable, "", ""});
    }
    BatchSummary summary;
    if (!readSummary(bytes, summary, why))
        return leftOut({what, i_file + " is not a summary of orvane project --json (" + why + ")",
                        "give the files that the shards' --json wrote", ""});
    // The first file taken sets what the batch is, and later ones must match it. It can be stored
    // before the checks below because no shard or unit has a holder yet, so they cannot refuse it.
    if (m_files.empty()) {
        m_merged.units = summary.units;
        m_merged.sources = summary.sources;
        m_merged.formats = summary.formats;
        m_merged.languages = summary.languages;
        m_holder.assign(summary.units, kNobody);
    } else {
        const std::string difference = differenceOf(m_merged, summary);
        if (!difference.empty())
            return leftOut(
                {what, i_file + " and " + m_files.front() + " are summaries of different batches (" + difference + ")",
                 "merge the shards of one command line", ""});
    }
    // A summary that is itself merged carries several runs, so each is looked up. Labels include
    // the count: 1/2 and 1/4 both pass here, and the unit 0 they share is caught by the next loop.
    for (const ShardRun &run : summary.runs) {
        auto known = m_shardHolder.find(shardLabel(run));
        if (known != m_shardHolder.end())
            return leftOut({what, "shard " + shardLabel(run) + " is in " + m_files[known->second] + " too",
                            "give each shard's summary once", ""});
    }
    // One unit already held refuses the whole file. Nothing of it has been stored by then, so
    // earlier files stay as they were.
    for (const UnitResult &result : summary.results)
        if (m_holder[result.unit] != kNobody)
            return leftOut({what,
                            "unit " + std::to_string(result.unit) + ", " +
                                unitName(result.source, result.language, result.format) + ", is in " +
                                m_files[m_holder[result.unit]] + " too",
                            "give each shard's summary once", ""});
    // Taken before the push, the size is the index the new file is about to get.
    const std::size_t file = m_files.size();
    m_files.push_back(i_file);
    for (const ShardRun &run : summary.runs) {
        m_shardHolder[shardLabel(run)] = file;
        m_merged.runs.push_back(run);
    }
    for (UnitResult &result : summary.results) {
        m_holder[result.unit] = file;
        m_merged.results.push_back(std::move(result));
    }
    return true;
}

void Merge::markMissing() {
    // The shards of one count tell which of them a missing unit belongs to.
    int shards = m_merged.runs.front().shards;
    // Runs with different counts leave no single owner for a unit: unit 3 is in shard 2/2 by one
    // count and 4/4 by another. Zero then turns off the naming of shards.
    for (const ShardRun &run : m_merged.runs)
        if (run.shards != shards) shards = 0;
    std::map<int, std::size_t> missingOfShard;
    for (std::size_t unit = 0; unit < m_merged.units; ++unit) {
        if (m_holder[unit] != kNobody) continue;
        UnitResult result;
        std::size_t source = 0;
        unitAt(m_merged, unit, source, result.format, result.language);
        result.unit = unit;
        result.source = m_merged.sources[source];
        result.missing = true;
        result.error = unitName(result.source, result.language, result.format) +
                       " was not run: no summary holds its unit " + std::to_string(unit);
        if (shards > 0) {
            // Units count from 0 and shards from 1, dealt out in turn: with 3 shards, unit 7 gives
            // 7 % 3 + 1, shard 2/3.
            const int shard = static_cast<int>(unit % static_cast<std::size_t>(shards)) + 1;
            result.error += ", which shard " + std::to_string(shard) + "/" + std::to_string(shards) + " runs";
            ++missingOfShard[shard];
        }
        m_merged.results.push_back(result);
    }
    // Results arrive file by file with the missing ones last; the JSON and the failure lines both
    // need unit order.
    std::sort(m_merged.results.begin(), m_merged.results.end(),
              [](const UnitResult &i_left, const UnitResult &i_right) { return i_left.unit < i_right.unit; });
    // Compared as numbers, 2/10 comes before 10/10, which sorting the labels as text would
    // reverse.
    std::sort(m_merged.runs.begin(), m_merged.runs.end(), [](const ShardRun &i_left, const ShardRun &i_right) {
        return i_left.shards != i_right.shards ? i_left.shards < i_right.shards : i_left.shard < i_right.shard;
    });
    // Only a shard with missing units and no run among the summaries gets a line. With 7 units and
    // only 1/3 and 3/3 given, shard 2/3 lacks units 1 and 4, so "its 2 units were not run".
    for (const auto &entry : missingOfShard)
        if (m_shardHolder.count(std::to_string(entry.first) + "/" + std::to_string(shards)) == 0)
            m_missingShards.push_back("no summary of shard " + std::to_string(entry.first) + "/" +
                                      std::to_string(shards) + " was given: its " + std::to_string(entry.second) +
                                      " unit" + (entry.second == 1 ? " was" : "s were") + " not run");
}

int Merge::finish() {
    // Must come before the counts, so that missing units are among the outputs.
    markMissing();
    const std::size_t outputs = m_merged.results.size(), written = writtenCount(m_merged);
    if (!quietMessages()) {
        // A batch that lists no languages is still reported as having one.
        const std::size_t languages = std::max<std::size_t>(1, m_merged.languages.size());
        char head[512];
        std::snprintf(head, sizeof head,
                      "%zu of %zu outputs written in %.1f s (%zu summar%s, %zu run%s; %zu file%s, %zu language%s, "
                      "%zu format%s; %zu worker%s)",
                      written, outputs, static_cast<double>(spanMilliseconds(m_merged)) / 1000, m_files.size(),
                      m_files.size() == 1 ? "y" : "ies", m_merged.runs.size(), m_merged.runs.size() == 1 ? "" : "s",
                      m_merged.sources.size(), m_merged.sources.size() == 1 ? "" : "s", languages,
                      languages == 1 ? "" : "s", m_merged.formats.size(), m_merged.formats.size() == 1 ? "" : "s",
                      workerCount(m_merged), workerCount(m_merged) == 1 ? "" : "s");
        // The colon leads into the failure lines printed below.
        std::fprintf(stderr, "%s%s\n", head,
                     written == outputs ? "" : (", " + std::to_string(outputs - written) + " failed:").c_str());
    }
    for (const std::string &line : m_missingShards) fail(kFailed, line);
    for (const UnitResult &result : m_merged.results)
        if (!result.ok) fail(kFailed, result.error);
    std::string error;
    // Written even when units failed, so the result can be merged again with shards run later.
    if (!writeStandardOutput(summaryJson(m_merged), error)) return fail(kFailed, error);
    return written == outputs ? kOk : kFailed;
}

// The text states the rules that add() and finish() keep and the exit codes; change them together.
const char kBatchMergeHelp[] = "usage: orvane batch-merge SUMMARY.json...\n"
                               "\n"
                               "Reads the summaries that `orvane project ... --shard K/N --json` wrote for\n"
                               "the shards of one batch (SUMMARY may be - for standard input) and writes\n"
                               "on standard output the summary of the whole batch, as one run of it would\n"
                               "have written it but for its times and workers: its outputs and every\n"
                               "failure with its cause, in unit order, \"seconds\" from the first start to\n"
                               "the last end, \"workers\" added up, and each shard's own in \"runs\". A\n"
                               "unit that no summary holds is a failure of its own, named with its data\n"
                               "file, language, format and shard; so is a summary that is not one, or that\n"
                               "is of another batch, or that holds a shard or a unit another already holds\n"
                               "(it is left out). A merged summary can be merged again with the summaries\n"
                               "of shards run later.\n"
                               "\n"
                               "Examples:\n"
                               "  orvane batch-merge summary.*.json > summary.json\n"
                               "\n"
                               "Exit codes: 0 every unit of the batch was written, 1 a unit failed or is\n"
                               "missing, or a summary cannot be merged, 2 bad usage.\n";

int runBatchMerge(Tool &, Arguments &arguments) {
    if (const std::string *option = strayOption(arguments))
        return usageError(kBatchMergeCommand, "unknown option " + *option);
    if (arguments.empty()) return usageError(kBatchMergeCommand, "needs the --json summaries of the shards");
    Merge merge;
    bool refused = false;
    // A refused file does not stop the loop, so each bad one gets its failure line and the others
    // are still merged.
    for (const std::string &file : arguments)
        if (!merge.add(file)) refused = true;
    // With no file taken there is no run for markMissing() to start from, and no JSON is written.
    if (merge.empty()) return kFailed;
    const int status = merge.finish();
    // A refused file fails the command even if the others cover every unit, as when one summary is
    // given twice.
    return refused ? kFailed : status;
}

}  // namespace

const Command kBatchMergeCommand = {"batch-merge",
                                    "batch-merge SUMMARY.json...",
                                    "merge the --json summaries of the shards of a batch",
                                    kBatchMergeHelp,
                                    runBatchMerge,
                                    kNeedsNothing};

}  // namespace orvane::tool
