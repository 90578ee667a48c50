// orvane project --shard K/N and orvane batch-merge: a batch split into
// shards run side by side writes what the whole batch writes, and the
// shards' summaries merge into the whole batch's; the units an engine plans
// with; summaries that are missing, broken or of another batch.
#include "ToolRunner.h"

#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <thread>

namespace orvane::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// The files below a folder, by their path in it.
std::map<std::string, std::string> filesBelow(const std::string &folder) {
    // Paths are kept relative to the folder and sorted by the map, so two folders with the same
    // files compare equal wherever they are and in whatever order the disk lists them. Folders are
    // skipped, so an empty one makes no difference.
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[entry.path().lexically_relative(folder).string()] = readFile(entry.path());
    return files;
}

// A summary without what differs from one run to the next: its times and
// the runs that took them.
Json withoutTimes(const std::string &summary) {
    Json json = Json::parse(summary);
    // Erasing a key that is absent does nothing. All other keys stay in the comparison, the number
    // of workers among them, so runs compared through this function must agree on that too.
    for (const char *key : {"seconds", "started", "runs"}) json.erase(key);
    return json;
}

// The numbers come in the order of the results array, not sorted here. A summary with no results
// gives an empty list, and a missing key throws and so fails the test.
std::vector<std::size_t> unitsOf(const std::string &summary) {
    std::vector<std::size_t> units;
    const Json json = Json::parse(summary);
    for (const Json &result : json.at("results")) units.push_back(result.at("unit"));
    return units;
}

// The fixture holds one batch of 12 files x 2 formats x 2 languages, 48 units. Going by the listed
// plan, files are in path order, so north/site10 and north/site11 come before site0 to site9, and
// each file takes four numbers: format 1 de, format 1 fr, format 2 de, format 2 fr. Shard K/N runs
// the units whose number modulo N is K - 1.
class Shards : public ToolTest {
protected:
    Shards() {
        write("fr.xlf", dictionary("fr", {{"P1", "Rapport"}, {"P2", "Sondage"}}));
        write("de.xlf", dictionary20("de", {{"P1", "Bericht"}, {"P2", "Umfrage"}}));
        // Both stylesheets carry the same 10 and "1" as the data files and differ in the format
        // number, so each file can be projected in format 1 and in format 2.
        m_install.addModele("report.xsl",
                            modeleXsl(10, "1", 1, "<h1>@P1</h1><p><xsl:value-of select='/Projet/t'/></p>", "html"));
        m_install.addModele("summary.xsl", modeleXsl(10, "1", 2, "@P1: <xsl:value-of select='/Projet/t'/>"));
        // 12 data files, two below a folder of their own; one holds a code
        // that no dictionary translates.
        for (int i = 0; i < 10; ++i)
            write("data/site" + std::to_string(i) + ".xml",
                  sourceXml(10, "1", "<t>@P2 " + std::to_string(i) + (i == 7 ? " @P9" : "") + "</t>"));
        for (int i = 10; i < 12; ++i)
            write("data/north/site" + std::to_string(i) + ".xml", sourceXml(10, "1", "<t>@P2 north</t>"));
    }
    // orvane project of the 12 files x 2 formats x 2 languages into `out`,
    // with its own work and temporary folders.
    CommandResult project(const std::string &out, std::vector<std::string> arguments) {
        // The counter gives each run a folder that no other run of the test uses, so runs cannot
        // meet in their temporary files.
        const std::string work = file("work-" + std::to_string(m_runs++));
        fs::create_directories(work);
        // Format 2 is named before 1 and fr before de, yet the plan numbers format 1 and de first.
        // Unit numbers thus follow the sorted values and not the order of the options.
        // projectShards repeats this list, and the two must stay alike or their summaries would
        // describe different batches.
        std::vector<std::string> all = {"--dict",   "fr.xlf", "--dict",   "de.xlf",
                                        "project",  "data",   "--format", "2",
                                        "--format", "1",      "--lang",   "fr",
                                        "--lang",   "de",     "--name",   "{dir}/{stem}.{lang}.{format}.html",
                                        "-o",       out};
        // The extra arguments go last, after the output, so a test can end the command line with
        // an option that lacks its value.
        all.insert(all.end(), arguments.begin(), arguments.end());
        RunOptions options;
        options.environment = {"ORVANE_WORK_DIR=" + work, "TMPDIR=" + work};
        return run(all, options);
    }
    // The shards of a batch, all at once, each into `out`.
    std::vector<CommandResult> projectShards(const std::string &out, int shards, std::vector<std::string> arguments) {
        // The vector has its full size before a thread starts. Each thread then assigns its own
        // element, so no lock is needed and no element moves.
        std::vector<CommandResult> results(static_cast<std::size_t>(shards));
        std::vector<std::vector<std::string>> lines;
        for (int k = 1; k <= shards; ++k) {
            lines.push_back(arguments);
            // Shards are counted from 1 on the command line and from 0 in the vectors: element 2
            // of the results belongs to shard 3/N.
            lines.back().insert(lines.back().end(), {"--shard", std::to_string(k) + "/" + std::to_string(shards)});
        }
        // The work folders are made here: the threads only run the command.
        std::vector<std::string> works;
        for (int k = 0; k < shards; ++k) {
            // m_runs is a plain int without a lock, which is another reason to number the folders
            // before the threads start.
            works.push_back(file("work-" + std::to_string(m_runs++)));
            fs::create_directories(works.back());
        }
        std::vector<std::thread> threads;
        for (std::size_t k = 0; k < results.size(); ++k)
            threads.emplace_back([&, k] {
                // k is captured by value because the loop goes on changing it. Everything else is
                // captured by reference, which holds because the threads are joined before this
                // function returns.
                std::vector<std::string> all = {"--install", m_install.path(),
                                                "--dict",    "fr.xlf",
                                                "--dict",    "de.xlf",
                                                "project",   "data",
                                                "--format",  "2",
                                                "--format",  "1",
                                                "--lang",    "fr",
                                                "--lang",    "de",
                                                "--name",    "{dir}/{stem}.{lang}.{format}.html",
                                                "-o",        out};
                all.insert(all.end(), lines[k].begin(), lines[k].end());
                RunOptions options;
                // Relative names such as data, fr.xlf and the output folder are resolved from
                // here.
                options.cwd = m_install.path();
                options.environment = {"ORVANE_WORK_DIR=" + works[k], "TMPDIR=" + works[k]};
                results[k] = runCommand(all, options);
            });
        // All the shards must have ended before the results are read; destroying a thread that is
        // still joinable would end the whole test program.
        for (std::thread &thread : threads) thread.join();
        return results;
    }
    // Writes each summary into a file of its own; their names.
    std::vector<std::string> summaryFiles(const std::vector<CommandResult> &shards) {
        std::vector<std::string> names;
        for (std::size_t k = 0; k < shards.size(); ++k) {
            // File names count from 1 like the shards, so summary.1.json is that of shard 1/N, and
            // the expected messages below rely on this.
            names.push_back("summary." + std::to_string(k + 1) + ".json");
            write(names.back(), shards[k].out);
        }
        return names;
    }
    // The summaries are passed in the order given and may be none at all. The exit code is left to
    // the caller, as several tests expect a failure.
    CommandResult merge(const std::vector<std::string> &summaries) {
        std::vector<std::string> arguments = {"batch-merge"};
        arguments.insert(arguments.end(), summaries.begin(), summaries.end());
        return run(arguments);
    }
    // Number of work folders handed out so far, shared by project and projectShards.
    int m_runs = 0;
};

TEST_F(Shards, FourShardsSideBySideWriteWhatTheWholeBatchWritesAndMergeIntoItsSummary) {
    // Both write out/ (their summaries name their outputs): the whole batch's goes aside first.
    CommandResult whole = project("out", {"-j", "4", "--json"});
    ASSERT_EQ(0, whole.exitCode) << whole.err;
    fs::rename(file("out"), file("whole"));
    // Four shards with one worker each add up to the 4 workers of the whole batch. The summaries
    // are compared with their worker counts, so another -j here would make them differ.
    std::vector<CommandResult> shards = projectShards("out", 4, {"-j", "1", "--json"});
    std::vector<std::size_t> all;
    for (std::size_t k = 0; k < shards.size(); ++k) {
        SCOPED_TRACE("shard " + std::to_string(k + 1));
        ASSERT_EQ(0, shards[k].exitCode) << shards[k].err;
        for (std::size_t unit : unitsOf(shards[k].out)) {
            // k counts from 0, so shard 1 must hold units 0, 4, 8 up to 44, and shard 4 units 3,
            // 7, 11 up to 47.
            EXPECT_EQ(k, unit % 4) << "every 4th unit, from the shard's own";
            all.push_back(unit);
        }
    }
    EXPECT_EQ(48u, all.size()) << "12 files x 2 formats x 2 languages";

    const std::map<std::string, std::string> written = filesBelow(file("whole"));
    EXPECT_EQ(48u, written.size());
    EXPECT_TRUE(written.count("north/site10.fr.2.html"));
    EXPECT_TRUE(filesBelow(file("out")) == written) << "the same names, byte for byte";
    // This pins real content, since two equally wrong folders would also be equal: P1 becomes
    // Bericht, and the text @P2 0 of site0 becomes Umfrage 0.
    EXPECT_NE(std::string::npos, written.at("site0.de.1.html").find("<h1>Bericht</h1><p>Umfrage 0</p>"));

    // In any order: the merge puts the units and the runs in theirs.
    std::vector<std::string> files = summaryFiles(shards);
    // The summaries are given as shards 3, 1, 4, 2, so a merge that just joined them in the order
    // of its arguments would fail the comparison below.
    CommandResult merged = merge({files[2], files[0], files[3], files[1]});
    ASSERT_EQ(0, merged.exitCode) << merged.err;
    EXPECT_EQ(withoutTimes(whole.out), withoutTimes(merged.out)) << withoutTimes(whole.out).dump(1) << "\n"
                                                                 << withoutTimes(merged.out).dump(1);
    const Json summary = Json::parse(merged.out);
    EXPECT_EQ(48u, summary.at("written"));
    EXPECT_EQ(4u, summary.at("workers"));
    ASSERT_EQ(4u, summary.at("runs").size());
    // The runs come back in shard order despite the shuffled arguments, each with 48 / 4 = 12
    // units.
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(std::to_string(k + 1) + "/4", summary.at("runs")[k].at("shard"));
        EXPECT_EQ(12u, summary.at("runs")[k].at("units"));
    }
    // site7.xml, the 10th file, leaves P9 in its 4 outputs.
    ASSERT_EQ(4u, summary.at("untranslated").size()) << summary.at("untranslated").dump();
    // Two files in north come before site0, so site7 has index 9 and its units start at 9 x 4 = 36
    // and end at 39. Each of these outputs uses P9 once.
    for (std::size_t i = 0; i < 4; ++i) {
        const Json &codes = summary.at("untranslated")[i];
        EXPECT_EQ(36 + i, codes.at("unit"));
        EXPECT_EQ("data/site7.xml", codes.at("source"));
        EXPECT_EQ(Json::array({"P9"}), codes.at("codes"));
        EXPECT_EQ(1u, codes.at("uses"));
    }
    EXPECT_NE(std::string::npos, merged.err.find("48 of 48 outputs written in ")) << merged.err;
    EXPECT_NE(std::string::npos, merged.err.find("(4 summaries, 4 runs; 12 files, 2 languages, 2 formats; 4 workers)"))
        << merged.err;

    // The whole batch's summary is a merge of one.
    write("whole.json", whole.out);
    // The bytes are compared here with the times included, so merging a single complete summary
    // must keep its times and its formatting, and must not add a run of its own.
    CommandResult again = merge({"whole.json"});
    EXPECT_EQ(0, again.exitCode) << again.err;
    EXPECT_BYTES_EQ(whole.out, again.out);
}

TEST_F(Shards, AMissingShardFailsTheMergeAndNamesItsUnits) {
    std::vector<CommandResult> shards = projectShards("out", 4, {"--json"});
    std::vector<std::string> files = summaryFiles(shards);
    // files[2], the summary of shard 3/4, is left out. That shard ran and wrote its outputs, but
    // the merge judges by the summaries alone: 48 - 12 = 36 written.
    CommandResult merged = merge({files[0], files[1], files[3]});
    EXPECT_EQ(1, merged.exitCode);
    EXPECT_NE(std::string::npos, merged.err.find("36 of 48 outputs written in ")) << merged.err;
    EXPECT_NE(std::string::npos, merged.err.find(", 12 failed:\n")) << merged.err;
    EXPECT_NE(std::string::npos,
              merged.err.find("orvane: no summary of shard 3/4 was given: its 12 units were not run\n"))
        << merged.err;
    // Shard 3/4 has units 2, 6, 10 up to 46. Its first and its last one are checked, each named by
    // file, language and format.
    EXPECT_NE(std::string::npos, merged.err.find("orvane: data/north/site10.xml (de, format 2) was not run: no summary "
                                                 "holds its unit 2, which shard 3/4 runs\n"))
        << merged.err;
    EXPECT_NE(std::string::npos, merged.err.find("orvane: data/site9.xml (de, format 2) was not run: no summary holds "
                                                 "its unit 46, which shard 3/4 runs\n"))
        << merged.err;
    const Json summary = Json::parse(merged.out);
    // Units without a summary count as missing and as failed at once, so the two numbers are equal
    // here.
    EXPECT_EQ(12u, summary.at("missing"));
    EXPECT_EQ(12u, summary.at("failed"));
    const Json expected = {{"unit", 2},
                           {"source", "data/north/site10.xml"},
                           {"language", "de"},
                           {"format", 2},
                           {"ok", false},
                           {"missing", true},
                           {"error", "data/north/site10.xml (de, format 2) was not run: no summary holds its unit 2, "
                                     "which shard 3/4 runs"}};
    // A missing unit keeps its place in the results, so index 2 is still unit 2. The whole object
    // is compared, which also shows that it names no output.
    EXPECT_EQ(expected, summary.at("results")[2]) << summary.at("results")[2].dump();

    // The shard run later completes the merged summary.
    write("partial.json", merged.out);
    // A merged summary is accepted as input again. The entries marked missing give way to the real
    // results of shard 3/4 and do not count as units given twice.
    CommandResult completed = merge({"partial.json", files[2]});
    EXPECT_EQ(0, completed.exitCode) << completed.err;
    EXPECT_EQ(0u, Json::parse(completed.out).at("missing"));
    EXPECT_EQ(48u, Json::parse(completed.out).at("written"));
}

TEST_F(Shards, AShardOpensEachFileOnceALanguage) {
    // Shard 1/2 has both formats of every file in German: one opening each.
    std::vector<CommandResult> shards = projectShards("out", 2, {"--trace", "-j", "2"});
    ASSERT_EQ(0, shards[0].exitCode) << shards[0].err;
    std::size_t openings = 0;
    const std::string opening = "--- OuvertureTraductionXML ---";
    // Each search starts one character past the last match, and the loop ends when find returns
    // npos.
    for (std::size_t at = shards[0].err.find(opening); at != std::string::npos;
         at = shards[0].err.find(opening, at + 1))
        ++openings;
    EXPECT_EQ(12u, openings) << "12 files in one language";
    EXPECT_TRUE(exists(file("out/site0.de.1.html")) && exists(file("out/site0.de.2.html")));
    // The shard is measured against its own 24 units. The batch's 48 appear separately in the
    // brackets.
    EXPECT_NE(std::string::npos, shards[0].err.find("24 of 24 outputs written to out in ")) << shards[0].err;
    EXPECT_NE(std::string::npos, shards[0].err.find("(shard 1/2: 24 of the batch's 48 units; 12 files, 2 languages, "
                                                    "2 formats; 2 workers)"))
        << shards[0].err;
}

TEST_F(Shards, OneShardAndMoreShardsThanUnits) {
    // Two files, one format, one language: two units.
    auto small = [this](const std::string &out, const std::vector<std::string> &more) {
        std::vector<std::string> arguments = {
            "--dict", "fr.xlf", "project", "data/site1.xml", "data/site0.xml", "--lang", "fr", "--format", "1",
            "--json", "-o",     out};
        arguments.insert(arguments.end(), more.begin(), more.end());
        RunOptions options;
        options.environment = {"TMPDIR=" + file("tmp")};
        return run(arguments, options);
    };
    // The helper hands this folder over as TMPDIR, so it has to exist before the first call below.
    fs::create_directories(file("tmp"));
    CommandResult whole = small("out", {});
    ASSERT_EQ(0, whole.exitCode) << whole.err;
    fs::rename(file("out"), file("whole"));
    const struct {
        const char *name;
        int shards;
        // Number of units expected for each shard, with shard 1 at index 0. With 2 units and 5
        // shards, units 0 and 1 go to shards 1 and 2, and the other three get none.
        std::vector<std::size_t> unitsOfShard;  // by shard
    } cases[] = {
        {"one shard", 1, {2}},
        {"as many shards as units", 2, {1, 1}},
        {"more shards than units", 5, {1, 1, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, outputs from the case before would hide a shard that wrote nothing.
        fs::remove_all(file("out"));
        std::vector<std::string> files;
        for (int k = 1; k <= c.shards; ++k) {
            // A shard without units is no error: it exits with 0 and still writes a summary, which
            // the merge below needs in order to count all the shards as present.
            CommandResult shard = small("out", {"--shard", std::to_string(k) + "/" + std::to_string(c.shards)});
            EXPECT_EQ(0, shard.exitCode) << shard.err;
            EXPECT_EQ(c.unitsOfShard[static_cast<std::size_t>(k - 1)], unitsOf(shard.out).size());
            // The shard count is part of the name, so the summaries of one case do not overwrite
            // those of another.
            files.push_back("summary." + std::to_string(c.shards) + "." + std::to_string(k) + ".json");
            write(files.back(), shard.out);
        }
        EXPECT_TRUE(filesBelow(file("whole")) == filesBelow(file("out")));
        CommandResult merged = merge(files);
        EXPECT_EQ(0, merged.exitCode) << merged.err;
        EXPECT_EQ(withoutTimes(whole.out), withoutTimes(merged.out)) << merged.out;
    }
    // Shard 4/5 would begin at unit 3, but the batch ends at unit 1.
    CommandResult empty = small("empty", {"--shard", "4/5"});
    EXPECT_EQ(0u, Json::parse(empty.out).at("outputs"));
    EXPECT_EQ(Json::parse(empty.out).at("runs")[0].at("workers"), 0u) << "a shard with nothing to do starts nothing";
}

TEST_F(Shards, ListUnitsGivesThePlanAndRunsNothing) {
    // --json and -j are accepted beside --list-units. The list has one JSON object on each line,
    // and the shard below gets the same lines without --json.
    CommandResult whole = project("out", {"--list-units", "--json", "-j", "3"});
    ASSERT_EQ(0, whole.exitCode) << whole.err;
    EXPECT_FALSE(exists(file("out"))) << "nothing is made";
    EXPECT_EQ("", whole.err);
    EXPECT_EQ(0u, whole.out.find("{\"unit\":0,\"source\":\"data/north/site10.xml\",\"format\":1,\"language\":\"de\","
                                 "\"output\":\"out/north/site10.de.1.html\"}\n"
                                 "{\"unit\":1,\"source\":\"data/north/site10.xml\",\"format\":1,\"language\":\"fr\","
                                 "\"output\":\"out/north/site10.fr.1.html\"}\n"
                                 "{\"unit\":2,\"source\":\"data/north/site10.xml\",\"format\":2,\"language\":\"de\","
                                 "\"output\":\"out/north/site10.de.2.html\"}\n"))
        << whole.out;
    std::vector<std::string> lines;
    // Text after the last line feed would be dropped, so finding 48 lines also shows that the last
    // line is ended.
    for (std::size_t at = 0, end; (end = whole.out.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(whole.out.substr(at, end - at));
    ASSERT_EQ(48u, lines.size());
    EXPECT_EQ("{\"unit\":47,\"source\":\"data/site9.xml\",\"format\":2,\"language\":\"fr\","
              "\"output\":\"out/site9.fr.2.html\"}",
              lines.back());
    // A shard lists its own units, the lines of the whole list.
    CommandResult shard = project("out", {"--list-units", "--shard", "3/5"});
    ASSERT_EQ(0, shard.exitCode) << shard.err;
    std::string expected;
    // Shard 3/5 starts at index 2 and takes each 5th line: 2, 7, 12 up to 47, ten lines in all.
    // The unit numbers in them stay those of the whole batch.
    for (std::size_t i = 2; i < lines.size(); i += 5) expected += lines[i] + "\n";
    EXPECT_EQ(expected, shard.out);
    // Planning needs no dictionary: a head node may have none.
    fs::remove(file("fr.xlf"));
    // The arguments still name fr.xlf, which is gone now, so the plan has to be made without
    // opening the dictionaries.
    EXPECT_EQ(0, project("out", {"--list-units"}).exitCode);
}

TEST_F(Shards, AShardThatFailedFailsTheMergeWithItsCauses) {
    // This replaces a good file with one whose root is not closed. site3 has index 5, so units 20
    // to 23 fail: 20 and 22 in shard 1/2, 21 and 23 in shard 2/2. That is why both shards exit
    // with 1.
    write("data/site3.xml", "<Projet>");
    std::vector<CommandResult> shards = projectShards("out", 2, {"--json"});
    EXPECT_EQ(1, shards[0].exitCode);
    EXPECT_EQ(1, shards[1].exitCode);
    // A shard with failed units still writes a usable summary, and the merge takes the causes from
    // it.
    CommandResult merged = merge(summaryFiles(shards));
    EXPECT_EQ(1, merged.exitCode);
    EXPECT_NE(std::string::npos, merged.err.find("44 of 48 outputs written in ")) << merged.err;
    // <Projet> is 8 characters long, so the parser reaches the end of the input at column 9.
    EXPECT_NE(std::string::npos, merged.err.find("orvane: cannot open data/site3.xml in fr: data/site3.xml is not "
                                                 "well-formed XML (line 1, column 9: "))
        << merged.err;
    // The four units were run and did fail, so they count as failed and not as missing.
    EXPECT_EQ(4u, Json::parse(merged.out).at("failed"));
    EXPECT_EQ(0u, Json::parse(merged.out).at("missing"));
}

TEST_F(Shards, AShardStoppedTwiceLeavesNothingBehind) {
    // An engine may signal a shard more than once (the task's script and its
    // process group): the second SIGTERM must not cut the cleaning short.
    for (int i = 0; i < 400; ++i) write("many/f" + std::to_string(i) + ".xml", sourceXml(10, "1", "<t>@P2</t>"));
    const std::string tmp = file("tmp"), out = file("out"), summary = file("summary.json"), errors = file("errors");
    fs::create_directories(tmp);
    std::vector<std::string> arguments = {toolPath(), "--install", m_install.path(),
                                          "--dict",   "fr.xlf",    "project",
                                          "many",     "--format",  "1",
                                          "--lang",   "fr",        "-j",
                                          "1",        "--shard",   "1/1",
                                          "--json",   "-o",        out};
    std::vector<char *> argv;
    // The pointers lead into the strings of arguments, which must therefore not be changed or
    // destroyed before execv. execv also needs the null pointer at the end.
    for (std::string &argument : arguments) argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    // fork copies stdio buffers that have not been written yet. Without this flush the child could
    // write the test's own pending output a second time when it reopens its streams.
    std::fflush(nullptr);
    // The child is started by hand because the test needs its process id to send the signals while
    // it runs.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit on failure, so it does not go on with the tests or run the
    // exit handlers of the test program. The codes 126 and 127 differ from the 130 expected below.
    if (child == 0) {
        if (::chdir(m_install.path().c_str()) != 0) _exit(126);
        ::setenv("TMPDIR", tmp.c_str(), 1);
        // Reopening creates both files before the command starts, so an empty summary below means
        // that the command printed nothing, not that the file is absent.
        if (!std::freopen(summary.c_str(), "w", stdout) || !std::freopen(errors.c_str(), "w", stderr)) _exit(126);
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    // Stopped once it has written something, long before its 400 openings are done.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(fs::exists(out) && !fs::is_empty(out)) && std::chrono::steady_clock::now() < deadline) ::usleep(2000);
    // The second signal comes while the first one's stopping is under way.
    ::kill(child, SIGTERM);
    ::usleep(2000);
    ::kill(child, SIGTERM);
    int status = 0;
    // The folders can be checked after this wait and not before, since the child cleans up while
    // it is stopping.
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    EXPECT_TRUE(fs::is_empty(tmp)) << "the work folders are gone";
    // Unless the second signal came once all was done and put away.
    if (!WIFSIGNALED(status)) {
        // A stopped batch reports 130 here although the signal sent was SIGTERM.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status;
    }
    EXPECT_NE(std::string::npos, readFile(errors).find("orvane: the batch was interrupted: ")) << readFile(errors);
    EXPECT_EQ("", readFile(summary)) << "a stopped shard writes no summary";
}

TEST_F(Shards, SummariesThatCannotBeMerged) {
    std::vector<CommandResult> shards = projectShards("out", 2, {"--json"});
    std::vector<std::string> files = summaryFiles(shards);
    // This batch has one format and one language where the shards have two of each. It is given as
    // shard 2/2, so it would fit beside shard 1/2 if the merge looked at the shard numbers alone.
    // The message names the formats as the difference.
    CommandResult other = run({"--dict", "fr.xlf", "project", "data", "--format", "1", "--lang", "fr", "--name",
                               "{dir}/{stem}.{lang}.{format}.html", "--shard", "2/2", "--json", "-o", "other"});
    write("other.json", other.out);
    // This is what a stopped shard leaves when its standard output goes to a file.
    write("empty.json", "");
    write("list.json", "[1, 2]");
    // Some cases pin the whole message and others a part of it. In the last case shard 1/2 is both
    // the first and the third argument, so the message names summary.1.json twice.
    const struct {
        const char *name;
        std::vector<std::string> summaries;
        const char *error;
    } cases[] = {
        {"an empty file (a shard that was stopped)",
         {files[0], "empty.json"},
         "orvane: cannot merge empty.json: empty.json is not a summary of orvane project --json (it is empty); give "
         "the files that the shards' --json wrote\n"},
        {"JSON of something else", {files[0], "list.json"}, "(it is not a JSON object)"},
        {"a file that does not exist", {files[0], "none.json"}, "orvane: cannot merge none.json: none.json does not"},
        {"a shard of another batch",
         {files[0], "other.json"},
         "orvane: cannot merge other.json: other.json and summary.1.json are summaries of different batches (their "
         "formats differ); merge the shards of one command line\n"},
        {"one shard twice",
         {files[0], files[1], files[0]},
         "orvane: cannot merge summary.1.json: shard 1/2 is in summary.1.json too; give each shard's summary once\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CommandResult merged = merge(c.summaries);
        // One bad summary fails the whole merge with 1, even though the first one given is good.
        EXPECT_EQ(1, merged.exitCode);
        EXPECT_NE(std::string::npos, merged.err.find(c.error)) << merged.err;
    }
    CommandResult none = merge({"empty.json"});
    EXPECT_EQ(1, none.exitCode);
    EXPECT_EQ("", none.out) << "nothing to merge, nothing written";
}

// The first case pins the full message and the next ones just its end, which repeats the rejected
// value. --shard without a value works as a case because project puts these arguments at the very
// end, where nothing follows that could be taken for one.
TEST_F(Shards, BadUsage) {
    const struct {
        const char *name;
        std::vector<std::string> arguments;
        const char *error;
    } cases[] = {
        {"shard 0", {"--shard", "0/4"}, "--shard needs K/N, two whole numbers with 1 <= K <= N, not 0/4"},
        {"a shard past the count", {"--shard", "5/4"}, "not 5/4"},
        {"no count", {"--shard", "2"}, "not 2"},
        {"no shards", {"--shard", "1/0"}, "not 1/0"},
        {"a sign", {"--shard", "+1/4"}, "not +1/4"},
        {"no value", {"--shard"}, "--shard needs a value"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CommandResult result = project("out", c.arguments);
        EXPECT_EQ(2, result.exitCode) << result.err;
        EXPECT_NE(std::string::npos, result.err.find(c.error)) << result.err;
    }
    CommandResult nothing = run({"batch-merge"});
    EXPECT_EQ(2, nothing.exitCode);
    EXPECT_NE(std::string::npos, nothing.err.find("orvane batch-merge: needs the --json summaries of the shards"));
    // a.json does not exist. A missing summary alone would give 1, so the 2 shows that the unknown
    // option is reported before the file is opened.
    EXPECT_EQ(2, run({"batch-merge", "--all", "a.json"}).exitCode);
}

}  // namespace
}  // namespace orvane::test
