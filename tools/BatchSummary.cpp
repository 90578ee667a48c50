/*
 * Writes the summary of a batch as one line of JSON, reads such a line back with every check a
 * merge relies on, and computes the totals that go into it. Reading runs from readSummary through
 * readSummaryObject to small typed readers, which throw a Refusal with the reason; readSummary
 * turns that into false and an empty summary. The size of the batch is checked before its results,
 * because unitAt divides by the number of formats and languages to tell which file, format and
 * language a unit number means. The totals in the JSON are derived from the runs and results when
 * writing and are not read back.
 */
#include "tools/BatchSummary.h"

#include "tools/Json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace orvane::tool {
namespace {

using Json = nlohmann::json;

// "2024-05-01T12:00:00.123Z"
std::string isoTime(long long i_milliseconds) {
    // Whole seconds go through the calendar functions and the remainder is appended by hand, as
    // std::tm has no field for milliseconds: 1714564800123 splits into 1714564800 and 123.
    const std::time_t seconds = static_cast<std::time_t>(i_milliseconds / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    // strftime returns the length without the terminator, so this continues exactly where the date
    // ended.
    std::snprintf(text + length, sizeof text - length, ".%03lldZ", i_milliseconds % 1000);
    return text;
}

// The reverse of isoTime; o_milliseconds is set only on success.
bool parseIsoTime(const std::string &i_text, long long &o_milliseconds) {
    std::tm parts{};
    int milliseconds = 0, consumed = 0;
    // The %n is not counted among the seven conversions. It is reached only after the literal Z
    // has matched, so a text without the Z leaves consumed at 0 and fails the length test, as does
    // a text with more after the Z.
    if (std::sscanf(i_text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3dZ%n", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
                    &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &milliseconds, &consumed) != 7 ||
        static_cast<std::size_t>(consumed) != i_text.size() || parts.tm_year < 1970)
        return false;
    // std::tm counts years from 1900 and months from 0. timegm then takes the fields as UTC, where
    // mktime would apply the local time zone and shift the start of the run.
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    const std::time_t seconds = timegm(&parts);
    if (seconds < 0) return false;
    o_milliseconds = static_cast<long long>(seconds) * 1000 + milliseconds;
    return true;
}

// "1.234": milliseconds as seconds, written exactly.
std::string seconds(long long i_milliseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lld", i_milliseconds / 1000, i_milliseconds % 1000);
    return text;
}

// Why a summary is refused; thrown by the readers below and caught once, in readSummary.
struct Refusal {
    std::string why;
};

// The reference points into i_object and holds only as long as that object does. A name that is
// absent is refused here, so the readers built on this one deal with the type alone.
const Json &field(const Json &i_object, const char *i_szName) {
    auto found = i_object.find(i_szName);
    if (found == i_object.end()) throw Refusal{std::string("it has no \"") + i_szName + "\""};
    return *found;
}

// The parser marks an integer written without a sign as unsigned, so -1 and 3.0 are both refused
// and the conversion cannot wrap around.
std::size_t count(const Json &i_object, const char *i_szName) {
    const Json &value = field(i_object, i_szName);
    if (!value.is_number_unsigned()) throw Refusal{std::string("its \"") + i_szName + "\" is not a count"};
    return value.get<std::size_t>();
}

std::string text(const Json &i_object, const char *i_szName) {
    const Json &value = field(i_object, i_szName);
    if (!value.is_string()) throw Refusal{std::string("its \"") + i_szName + "\" is not a string"};
    return value.get<std::string>();
}

// Absence is allowed here, unlike in the other readers, because summaryJson writes "missing" only
// when it is true. A value of another type is still refused rather than taken as the default.
bool flag(const Json &i_object, const char *i_szName, bool i_bDefault) {
    auto found = i_object.find(i_szName);
    if (found == i_object.end()) return i_bDefault;
    if (!found->is_boolean()) throw Refusal{std::string("its \"") + i_szName + "\" is not true or false"};
    return found->get<bool>();
}

const Json &list(const Json &i_object, const char *i_szName) {
    const Json &value = field(i_object, i_szName);
    if (!value.is_array()) throw Refusal{std::string("its \"") + i_szName + "\" is not a list"};
    return value;
}

std::vector<std::string> texts(const Json &i_object, const char *i_szName) {
    std::vector<std::string> values;
    for (const Json &value : list(i_object, i_szName)) {
        if (!value.is_string()) throw Refusal{std::string("its \"") + i_szName + "\" holds something not a string"};
        values.push_back(value.get<std::string>());
    }
    return values;
}

// The range is tested on the unsigned value, before the cast to int, so a huge number cannot be
// narrowed into an acceptable one.
int formatNumber(const Json &i_value) {
    if (!i_value.is_number_unsigned() || i_value.get<std::size_t>() < 1 || i_value.get<std::size_t>() > 32767)
        throw Refusal{"it names a format that is not a format number"};
    return static_cast<int>(i_value.get<std::size_t>());
}

ShardRun readRun(const Json &i_run) {
    if (!i_run.is_object()) throw Refusal{"one of its \"runs\" is not an object"};
    ShardRun run;
    const std::string shard = text(i_run, "shard");
    int consumed = 0;
    // "2/3" passes; "0/3", "4/3" and "2/3x" do not, the last because consumed stops at 3 of its 4
    // characters. A shard from 1 up to shards also means that shards is at least 1.
    if (std::sscanf(shard.c_str(), "%d/%d%n", &run.shard, &run.shards, &consumed) != 2 ||
        static_cast<std::size_t>(consumed) != shard.size() || run.shard < 1 || run.shard > run.shards)
        throw Refusal{"it names the shard \"" + shard + "\", which is not K/N"};
    run.units = count(i_run, "units");
    run.workers = count(i_run, "workers");
    if (!parseIsoTime(text(i_run, "started"), run.startedMs))
        throw Refusal{"the start of its shard " + shard + " is not a UTC time"};
    const Json &elapsed = field(i_run, "seconds");
    if (!elapsed.is_number() || elapsed.get<double>() < 0)
        throw Refusal{"the \"seconds\" of its shard " + shard + " are not a duration"};
    // A decimal such as 1.234 has no exact double, and its product with 1000 may fall just under
    // the whole number. Rounding restores the milliseconds that were written, where truncation
    // could lose one.
    run.milliseconds = std::llround(elapsed.get<double>() * 1000);
    return run;
}

// Fills o_summary step by step and may throw half way, so the caller has to clear it. Later steps
// use earlier ones: results are checked against the batch lists, and the untranslated codes are
// attached to sorted results.
void readSummaryObject(const Json &i_json, BatchSummary &o_summary) {
    if (!i_json.is_object()) throw Refusal{"it is not a JSON object"};
    o_summary.units = count(i_json, "units");
    o_summary.sources = texts(i_json, "sources");
    o_summary.languages = texts(i_json, "languages");
    for (const Json &value : list(i_json, "formats")) o_summary.formats.push_back(formatNumber(value));
    // An empty language list still counts as one language: 2 files in 3 formats make 6 units. The
    // same rule is in unitAt, and the two must agree.
    const std::size_t languages = std::max<std::size_t>(1, o_summary.languages.size());
    // Besides catching a summary that contradicts itself, this ensures that unitAt below neither
    // divides by zero nor indexes an empty format list.
    if (o_summary.sources.empty() || o_summary.formats.empty() ||
        o_summary.units != o_summary.sources.size() * o_summary.formats.size() * languages)
        throw Refusal{"its \"units\" are not its data files times its formats times its languages"};
    for (const Json &run : list(i_json, "runs")) o_summary.runs.push_back(readRun(run));
    if (o_summary.runs.empty()) throw Refusal{"it names no run"};

    for (const Json &entry : list(i_json, "results")) {
        if (!entry.is_object()) throw Refusal{"one of its \"results\" is not an object"};
        // Skipped before its other fields are looked at, since a missing entry has no "output" to
        // read.
        if (flag(entry, "missing", false)) continue;
        UnitResult result;
        result.unit = count(entry, "unit");
        result.source = text(entry, "source");
        result.language = text(entry, "language");
        result.format = formatNumber(field(entry, "format"));
        result.output = text(entry, "output");
        result.ok = flag(entry, "ok", false);
        // The error text is required only of a failed unit; summaryJson leaves it out for one that
        // succeeded.
        if (!result.ok) result.error = text(entry, "error");
        std::size_t source = 0;
        int format = 0;
        std::string language;
        // A number past the end would give a source index outside the list, so unitAt is not
        // asked. The condition below tests the same bound first, which keeps sources[source] from
        // being evaluated then.
        if (result.unit < o_summary.units) unitAt(o_summary, result.unit, source, format, language);
        if (result.unit >= o_summary.units || o_summary.sources[source] != result.source || format != result.format ||
            language != result.language)
            throw Refusal{"its result for unit " + std::to_string(result.unit) + ", " +
                          unitName(result.source, result.language, result.format) + ", is not that unit of its batch"};
        o_summary.results.push_back(result);
    }
    // Sorting puts equal unit numbers side by side, so comparing neighbours finds every repeat;
    // the binary search further down needs the order too.
    std::sort(o_summary.results.begin(), o_summary.results.end(),
              [](const UnitResult &i_left, const UnitResult &i_right) { return i_left.unit < i_right.unit; });
    for (std::size_t i = 1; i < o_summary.results.size(); ++i)
        if (o_summary.results[i].unit == o_summary.results[i - 1].unit)
            throw Refusal{"it holds unit " + std::to_string(o_summary.results[i].unit) + " twice"};

    for (const Json &entry : list(i_json, "untranslated")) {
        if (!entry.is_object()) throw Refusal{"one of its \"untranslated\" is not an object"};
        const std::size_t unit = count(entry, "unit");
        // Finds the first result whose number is not below the unit. That may be a later unit or
        // the end, hence both tests before it is used.
        auto result =
            std::lower_bound(o_summary.results.begin(), o_summary.results.end(), unit,
                             [](const UnitResult &i_result, std::size_t i_unit) { return i_result.unit < i_unit; });
        if (result == o_summary.results.end() || result->unit != unit)
            throw Refusal{"it names codes left in unit " + std::to_string(unit) + ", of which it has no result"};
        result->untranslated.ids = texts(entry, "codes");
        result->untranslated.uses = count(entry, "uses");
    }
}

}  // namespace

// Undoes the numbering of the units. With 2 formats and 3 languages, unit 11 is source 11 / 6 = 1,
// format (11 / 3) % 2 = 1 and language 11 % 3 = 2. The format list must not be empty, and o_source
// is a valid index only for a unit below the batch's count.
void unitAt(const BatchSummary &i_batch, std::size_t i_unit, std::size_t &o_source, int &o_format,
            std::string &o_language) {
    const std::size_t languages = std::max<std::size_t>(1, i_batch.languages.size());
    const std::size_t formats = i_batch.formats.size();
    o_source = i_unit / (formats * languages);
    o_format = i_batch.formats[(i_unit / languages) % formats];
    o_language = i_batch.languages.empty() ? std::string() : i_batch.languages[i_unit % languages];
}

std::string unitName(const std::string &i_source, const std::string &i_language, int i_format) {
    return i_source + " (" + (i_language.empty() ? "und" : i_language) + ", format " + std::to_string(i_format) + ")";
}

std::size_t writtenCount(const BatchSummary &i_summary) {
    return static_cast<std::size_t>(std::count_if(i_summary.results.begin(), i_summary.results.end(),
                                                  [](const UnitResult &i_result) { return i_result.ok; }));
}

std::size_t missingCount(const BatchSummary &i_summary) {
    return static_cast<std::size_t>(std::count_if(i_summary.results.begin(), i_summary.results.end(),
                                                  [](const UnitResult &i_result) { return i_result.missing; }));
}

// Adds the workers of all runs, whether or not the runs overlapped in time.
std::size_t workerCount(const BatchSummary &i_summary) {
    std::size_t workers = 0;
    for (const ShardRun &run : i_summary.runs) workers += run.workers;
    return workers;
}

// Overlapping time counts once, and idle time between runs counts as well. A run from 1000 lasting
// 5000 and one from 3000 lasting 6000 span 9000 - 1000 = 8000, not 11000. Without runs the span is
// 0.
long long spanMilliseconds(const BatchSummary &i_summary) {
    if (i_summary.runs.empty()) return 0;
    long long first = i_summary.runs.front().startedMs, last = first;
    for (const ShardRun &run : i_summary.runs) {
        first = std::min(first, run.startedMs);
        last = std::max(last, run.startedMs + run.milliseconds);
    }
    return last - first;
}

// The starts are written as calendar times and compared between runs, which a steady clock with an
// arbitrary zero would not allow.
long long nowMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Field names and types must stay in step with readSummaryObject, which refuses a summary lacking
// a field it asks for. "failed" is every result not written, so a missing unit that is not ok
// counts there and under "missing".
std::string summaryJson(const BatchSummary &i_summary) {
    const std::size_t written = writtenCount(i_summary);
    std::string json = "{\"outputs\":" + std::to_string(i_summary.results.size()) +
                       ",\"written\":" + std::to_string(written) +
                       ",\"failed\":" + std::to_string(i_summary.results.size() - written) +
                       ",\"files\":" + std::to_string(i_summary.sources.size()) +
                       ",\"languages\":" + jsonStrings(i_summary.languages) + ",\"formats\":[";
    for (std::size_t i = 0; i < i_summary.formats.size(); ++i)
        json += (i == 0 ? "" : ",") + std::to_string(i_summary.formats[i]);
    // The earliest start, not that of the first run listed, as nothing here requires the runs to
    // be in order of time. With no run it is 0, which prints as the start of 1970.
    long long started = i_summary.runs.empty() ? 0 : i_summary.runs.front().startedMs;
    for (const ShardRun &run : i_summary.runs) started = std::min(started, run.startedMs);
    json += "],\"workers\":" + std::to_string(workerCount(i_summary)) +
            ",\"seconds\":" + seconds(spanMilliseconds(i_summary)) + ",\"units\":" + std::to_string(i_summary.units) +
            ",\"missing\":" + std::to_string(missingCount(i_summary)) + ",\"started\":" + jsonString(isoTime(started)) +
            ",\"runs\":[";
    for (std::size_t i = 0; i < i_summary.runs.size(); ++i) {
        const ShardRun &run = i_summary.runs[i];
        json += std::string(i == 0 ? "" : ",") + "{\"shard\":\"" + std::to_string(run.shard) + "/" +
                std::to_string(run.shards) + "\",\"units\":" + std::to_string(run.units) +
                ",\"workers\":" + std::to_string(run.workers) + ",\"started\":" + jsonString(isoTime(run.startedMs)) +
                ",\"seconds\":" + seconds(run.milliseconds) + "}";
    }
    json += "],\"sources\":" + jsonStrings(i_summary.sources) + ",\"results\":[";
    bool first = true;
    for (const UnitResult &result : i_summary.results) {
        json += std::string(first ? "" : ",") + "{\"unit\":" + std::to_string(result.unit) +
                ",\"source\":" + jsonString(result.source) + ",\"language\":" + jsonString(result.language) +
                ",\"format\":" + std::to_string(result.format);
        if (!result.missing) json += ",\"output\":" + jsonString(result.output);
        json += std::string(",\"ok\":") + (result.ok ? "true" : "false");
        if (result.missing) json += ",\"missing\":true";
        if (!result.ok) json += ",\"error\":" + jsonString(result.error);
        json += "}";
        first = false;
    }
    // The codes form a list of their own, tied to the results by unit number. Units without codes
    // are skipped, so the comma depends on a flag and not on the position in the loop.
    json += "],\"untranslated\":[";
    first = true;
    for (const UnitResult &result : i_summary.results) {
        if (result.untranslated.ids.empty()) continue;
        json += std::string(first ? "" : ",") + "{\"unit\":" + std::to_string(result.unit) +
                ",\"source\":" + jsonString(result.source) + ",\"language\":" + jsonString(result.language) +
                ",\"format\":" + std::to_string(result.format) + ",\"codes\":" + jsonStrings(result.untranslated.ids) +
                ",\"uses\":" + std::to_string(result.untranslated.uses) + "}";
        first = false;
    }
    return json + "]}\n";
}

bool readSummary(const std::string &i_bytes, BatchSummary &o_summary, std::string &o_why) {
    o_summary = BatchSummary();
    // The last argument turns parse exceptions off; a text that does not parse comes back as a
    // discarded value, tested next.
    const Json json = Json::parse(i_bytes, nullptr, false);
    if (json.is_discarded()) {
        o_why = i_bytes.empty() ? "it is empty" : "it is not JSON";
        return false;
    }
    try {
        readSummaryObject(json, o_summary);
        return true;
    } catch (const Refusal &refusal) {
        o_why = refusal.why;
    } catch (const Json::exception &error) {
        o_why = error.what();
    }
    // Both refusals arrive here with o_summary possibly half filled; clearing it keeps a caller
    // from using part of a refused summary.
    o_summary = BatchSummary();
    return false;
}

}  // namespace orvane::tool
