// The runner: the table of rows, every row run in a child process of its
// own (so that its peak memory is its own) in rounds, and the results
// written as RESULTS.md with a plot.
//
//   orvane_bench run --data DIR --install DIR --lexicon-install DIR --scratch DIR --out DIR
//                    [--sizes "50 200"] [--reps 3]
//
// A row is one entry of projectRows(), dictionaryRows(), commandRows() or
// encryptedRows(): what runs (a child kind of this program, a peer's command
// line, or a sum of other rows), what the table calls it, and what it is
// judged against. Rows that run the same command share its runs: the XPath
// reads are metrics of one child. A child prints "metric nanoseconds" lines;
// "time" is the operation's own wall time, other metrics are per-call
// times. A peer is timed as a whole process.
#include "Bench.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace bench {
namespace {

// ---- the rows -----------------------------------------------------------------

// Commands name their files with {install} (the staged installation with the
// constant-time translator), {lexicon} (the same with lexiconLib), {data},
// {file} (the document of the section: the project document of the size),
// {out} (a scratch output file; what a peer prints on its standard output is
// read and dropped), {scratch} (the scratch folder, for rows whose outputs
// later rows read), {self} (this program) and {updates FILE} (the records of
// FILE as xmlstarlet's -u PATH -v VALUE).
struct Row {
    enum Kind { Child, Peer, Sum };
    Kind kind = Child;
    std::string id;                                     // short: progress, plot legends, the rows that refer to it
    std::string name;                                   // as the table shows it
    std::vector<std::string> command;                   // Child: this program's child arguments; Peer: a command line
    std::vector<std::pair<double, std::string>> terms;  // Sum: coefficient and row id
    std::string metric = "time";
    bool perCall = false;
    std::string input = "{file}";  // its size gives MB/s
    bool smallestSizeOnly = false;
    // What the row is judged against; a limit of -1 shows the ratio only.
    std::string against, againstShown, check;
    double limit = -1;
    bool atLeast = false;
    double memoryLimit = -1;  // peak memory against that of `against`
    std::string memoryCheck;
    // The memory the row's process takes above the peak of a baseline row,
    // at most this many times the size of its input.
    std::string memoryBaseline, addedCheck;
    double addedLimit = -1;
    double maxPeakMb = -1, maxMicros = -1, maxGrowthMb = -1;
    std::string mustSucceed;  // the target of a row that must run
    std::string note;
    // A bar of a panel of kBarPanels: the ratio against `against` (and the
    // memory added, when judged) under these labels.
    std::string panel, barLabel, memoryBarLabel;

    Row &judged(const std::string &row, double ratioLimit = -1, const std::string &what = "",
                const std::string &shown = "") {
        set(&Row::limit, ratioLimit).set(&Row::check, what).set(&Row::againstShown, shown.empty() ? row : shown);
        return set(&Row::against, row);
    }
    Row &speedUp() { return set(&Row::atLeast, true); }
    Row &memoryJudged(double ratioLimit, const std::string &what) {
        return set(&Row::memoryLimit, ratioLimit).set(&Row::memoryCheck, what);
    }
    Row &memoryAddedAtMost(const std::string &baseline, double timesInput, const std::string &what) {
        return set(&Row::memoryBaseline, baseline).set(&Row::addedLimit, timesInput).set(&Row::addedCheck, what);
    }
    Row &peakAtMost(double mb) { return set(&Row::maxPeakMb, mb); }
    Row &growthAtMost(double mb) { return set(&Row::maxGrowthMb, mb); }
    Row &perCallOf(const std::string &childMetric, double microsAtMost) {
        return set(&Row::metric, childMetric).set(&Row::perCall, true).set(&Row::maxMicros, microsAtMost);
    }
    Row &of(const std::string &childMetric) { return set(&Row::metric, childMetric); }
    Row &sizedBy(const std::string &file) { return set(&Row::input, file); }
    Row &atSmallestSizeOnly() { return set(&Row::smallestSizeOnly, true); }
    Row &mustRun(const std::string &what) { return set(&Row::mustSucceed, what); }
    Row &noted(const std::string &text) { return set(&Row::note, text); }
    Row &plottedIn(const std::string &barPanel, const std::string &label, const std::string &memoryLabel = "") {
        return set(&Row::panel, barPanel).set(&Row::barLabel, label).set(&Row::memoryBarLabel, memoryLabel);
    }
    template <class T, class V>
    Row &set(T Row::*field, const V &value) {
        this->*field = value;
        return *this;
    }
};

Row child(const std::string &id, const std::string &name, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"{self}", "child"});
    return Row().set(&Row::kind, Row::Child).set(&Row::id, id).set(&Row::name, name).set(&Row::command, arguments);
}
Row peer(const std::string &id, const std::string &name, const std::vector<std::string> &commandLine) {
    return Row().set(&Row::kind, Row::Peer).set(&Row::id, id).set(&Row::name, name).set(&Row::command, commandLine);
}
Row sum(const std::string &id, const std::string &name, const std::vector<std::pair<double, std::string>> &terms) {
    return Row().set(&Row::kind, Row::Sum).set(&Row::id, id).set(&Row::name, name).set(&Row::terms, terms);
}

const char kOneShot[] = "count(/Project/Settings/Group_003/*)";

std::vector<Row> projectRows() {
    std::vector<Row> rows;
    auto add = [&rows](std::initializer_list<Row> more) { rows.insert(rows.end(), more); };
    add({
        child("SAX parse", "floor: libxml2 SAX parse, empty callbacks", {"sax", "{file}"}),
        child("SAX copy", "floor: SAX copy writing the library's byte format", {"copy", "{file}", "{out}"}),
        child("tree parse", "floor: tree parse (xmlReadFile)", {"tree", "{file}"}),
        child("parse + dump", "floor: tree parse from memory + dump", {"dump", "{file}"}),
        child("parse + XSLT + dump", "floor: tree parse from memory + XSLT + dump",
              {"xslt", "{file}", "{data}/project.xsl"}),
        sum("2 SAX parses + SAX copy", "floor: 2 SAX parses + SAX copy", {{2, "SAX parse"}, {1, "SAX copy"}}),
        child("ParseAndTranslate", "ORVANE_ParseAndTranslate", {"lib_pat", "{install}", "{file}", "{out}"})
            .judged("2 SAX parses + SAX copy", 1.15, "ParseAndTranslate / its floor")
            .peakAtMost(32)
            .growthAtMost(5),
        sum("translating pass", "translating pass alone (ParseAndTranslate − 2 SAX parses)",
            {{1, "ParseAndTranslate"}, {-2, "SAX parse"}})
            .judged("SAX copy", 1.25, "translating pass / SAX copy"),
        child("ParseAndTranslate, lexiconLib", "ORVANE_ParseAndTranslate, lexiconLib with an XLIFF dictionary",
              {"lib_pat", "{lexicon}", "{file}", "{out}", "{data}"})
            .judged("ParseAndTranslate"),
    });
    for (int count : {1, 1000, 10000}) {
        const std::string n = std::to_string(count), id = "FileModificationsEx " + n;
        Row row = child(id, "ORVANE_FileModificationsEx, " + n + (count == 1 ? " record" : " records"),
                        {"lib_mods", "{install}", "{file}", "{out}", "{data}/mods_" + n + ".txt"})
                      .peakAtMost(32);
        if (count == 1) row.judged("SAX copy");
        else row.judged("FileModificationsEx 1", 1.1, id + " / 1 record", "1 record");
        add({row});
    }
    add({
        // xmlstarlet evaluates each of its 1000 paths over the whole tree:
        // most of a minute at 50 MB, so it runs at the smallest size only.
        peer("xmlstarlet ed -u x1000", "peer: xmlstarlet ed -u, the same 1000 updates",
             {"xmlstarlet", "ed", "{updates {data}/mods_1000.txt}", "{file}"})
            .atSmallestSizeOnly()
            .judged("FileModificationsEx 1000", 9, "xmlstarlet / FileModificationsEx 1000 (speed-up, at least)")
            .speedUp(),
        peer("xmllint --noout", "peer: xmllint --noout", {"xmllint", "--noout", "{file}"}),
        child("XPath_Open", "ORVANE_XPath_Open", {"lib_xpath", "{install}", "{file}"})
            .of("open")
            .judged("xmllint --noout", 1.1, "XPath_Open / xmllint --noout (time)")
            .memoryJudged(1.1, "XPath_Open / xmllint --noout (memory)")
            .noted("memory includes the reads below"),
    });
    for (const Read &read : kReads) {
        const std::string floorId = std::string("xmlXPathEval ") + read.metric;
        const std::string id = (read.text ? "XPath_GetStringEx " : "XPath_GetIntEx ") + std::string(read.expression);
        Row row = child(id, id, {"lib_xpath", "{install}", "{file}"}).perCallOf(read.metric, read.maxMicros);
        if (read.maxMicros < 0)
            row.judged(floorId, read.ratioLimit, read.ratioLimit > 0 ? id + " / raw evaluation" : "", "raw evaluation");
        add({child(floorId, std::string("floor: xmlXPathEval ") + read.expression, {"xpath", "{file}"})
                 .perCallOf(read.metric, -1),
             row});
    }
    add({
        peer("xmllint --xpath", std::string("peer: xmllint --xpath ") + kOneShot,
             {"xmllint", "--xpath", kOneShot, "{file}"}),
        child("XPath_GetInt one-shot", std::string("ORVANE_XPath_GetInt one-shot ") + kOneShot,
              {"lib_getint", "{install}", "{file}", kOneShot})
            .judged("xmllint --xpath", 1.0, "XPath_GetInt / xmllint --xpath"),
        child("TranslateBufferXML", "ORVANE_TranslateBufferXML (+ FreeBufferXML)", {"lib_tbuf", "{install}", "{file}"})
            .judged("parse + dump", 1.2, "TranslateBufferXML / parse + dump"),
        child("ProjectBufferXML", "ORVANE_ProjectBufferXML (+ FreeBufferXML)",
              {"lib_pbuf", "{install}", "{file}", "{data}/project.xsl"})
            .judged("parse + XSLT + dump", 1.2, "ProjectBufferXML / parse + XSLT + dump"),
        child("P&T of source + 20 templates", "floor: ORVANE_ParseAndTranslate of the source + the 20 templates",
              {"lib_patsum", "{install}", "{file}"}),
        child("OuvertureTraductionXML", "ORVANE_OuvertureTraductionXML, 20 matching templates",
              {"lib_wf", "{install}", "{file}"})
            .judged("P&T of source + 20 templates", 1.2, "workflow opening / its 21 translations",
                    "the 21 ParseAndTranslate"),
        child("opening, cache on: first", "ORVANE_OuvertureTraductionXML, translation cache on, first opening",
              {"lib_wf_cache", "{install}", "{file}"})
            .of("first"),
        child("opening, cache on: second", "ORVANE_OuvertureTraductionXML, translation cache on, second opening",
              {"lib_wf_cache", "{install}", "{file}"})
            .of("second")
            .judged("opening, cache on: first", 0.05, "second opening / first, translation cache on",
                    "the first opening"),
        peer("xsltproc identity", "peer: xsltproc identity",
             {"xsltproc", "-o", "{out}", "{data}/identity.xsl", "{file}"})
            .judged("tree parse"),
    });
    return rows;
}

std::vector<Row> encryptedRows() {
    const std::string small = "{data}/enc_1000.xml", large = "{data}/enc_10mb.xml", key = "{data}/key.bin";
    return {
        child("parse + 1000 decryptions", "floor: parse + the 1000 decryptions (xmlsec, one pass)",
              {"decrypt", small, key})
            .sizedBy(small),
        child("XPath_OpenEx, 1000 elements", "ORVANE_XPath_OpenEx, 1000 small encrypted elements",
              {"lib_decrypt", "{install}", small, key})
            .sizedBy(small)
            .judged("parse + 1000 decryptions", 2.0, "decryption of 1000 elements / floor"),
        child("parse + 10 MB decryption", "floor: parse (huge) + decryption of one 10 MB element",
              {"decrypt", large, key})
            .sizedBy(large),
        peer("xmlsec1 --decrypt 10 MB", "peer: xmlsec1 --decrypt, one 10 MB element",
             {"xmlsec1", "--decrypt", "--aeskey:CurrentKey", key, "--output", "{out}", large})
            .sizedBy(large),
        child("XPath_OpenEx, 10 MB element", "ORVANE_XPath_OpenEx, one 10 MB encrypted element",
              {"lib_decrypt", "{install}", large, key})
            .sizedBy(large)
            .judged("xmlsec1 --decrypt 10 MB", 1.0, "decryption of a 10 MB element / xmlsec1 (time)",
                    "xmlsec1 --decrypt")
            .memoryJudged(1.0, "decryption of a 10 MB element / xmlsec1 (memory)")
            .mustRun("a 10 MB encrypted element (cipher text above 10,000,000 bytes) decrypts"),
        peer("orvane decrypt 10 MB", "orvane decrypt, one 10 MB element, the whole command",
             {"{install}/orvane", "decrypt", large, "--key-file", key, "-o", "{out}"})
            .sizedBy(large)
            .judged("xmlsec1 --decrypt 10 MB", 1.0, "orvane decrypt / xmlsec1 --decrypt", "xmlsec1 --decrypt")
            .plottedIn("commands", "decrypt vs xmlsec1"),
    };
}

// Loading a dictionary into the translation companion, as the library does
// (dlopen, LX_API_addDicoMapEx), against libxml2's own streaming read of the
// file; the memory the dictionary adds above the companion loaded without
// one; and look-ups among 120,000 units against among 1,000.
std::vector<Row> dictionaryRows() {
    const std::string companion = "{lexicon}/lexiconLib.so", large = std::to_string(kLargeDictionary);
    const std::string lookups = "200000";
    std::vector<Row> rows = {
        child("lexiconLib alone", "baseline: lexiconLib.so loaded, no dictionary", {"dico_load", companion})
            .sizedBy("")
            .noted("the baseline of the memory a dictionary adds"),
    };
    for (const bool version2 : {false, true}) {
        const std::string version = version2 ? "XLIFF 2.0" : "XLIFF 1.2";
        const std::string file = "{data}/dictionaries/fr_" + large + (version2 ? "_v2.xlf" : ".xlf");
        rows.push_back(peer("xmllint --stream " + version,
                            "peer: xmllint --stream --noout, " + version + ", 120,000 units",
                            {"xmllint", "--stream", "--noout", file})
                           .sizedBy(file));
        rows.push_back(
            child("load " + version, "LX_API_addDicoMapEx, " + version + ", 120,000 units",
                  {"dico_load", companion, file})
                .sizedBy(file)
                .judged("xmllint --stream " + version, 1.5,
                        "dictionary load, " + version + " / xmllint --stream (time)", "xmllint --stream")
                .memoryAddedAtMost("lexiconLib alone", 2.0,
                                   "memory added by the " + version + " dictionary / its file size")
                .plottedIn("dictionaries", "load " + version + " / xmllint", "memory added " + version + " / file"));
    }
    rows.push_back(child("look-up among 1,000", "LX_API_translateBufferUTF8, " + lookups + " random codes, 1,000 units",
                         {"dico_lookup", companion, "{data}/dictionaries/fr_1000.xlf", "1000", lookups})
                       .perCallOf("lookup", -1));
    rows.push_back(
        child("look-up among 120,000", "LX_API_translateBufferUTF8, " + lookups + " random codes, 120,000 units",
              {"dico_lookup", companion, "{data}/dictionaries/fr_" + large + ".xlf", large, lookups})
            .perCallOf("lookup", -1)
            .judged("look-up among 1,000", 1.5, "a look-up among 120,000 units / among 1,000 (per code)", "1,000 units")
            .plottedIn("dictionaries", "look-up 120,000 / 1,000 units"));
    // The same table, the codes of 1,000 of its units: what is left of the
    // difference above is the memory a draw over 12 MB reaches, not the table.
    rows.push_back(child("1,000 codes among 120,000",
                         "LX_API_translateBufferUTF8, " + lookups + " codes of 1,000 units spread over 120,000",
                         {"dico_lookup", companion, "{data}/dictionaries/fr_" + large + ".xlf", large, lookups, "1000"})
                       .perCallOf("lookup", -1)
                       .judged("look-up among 1,000", 1.5,
                               "a look-up of 1,000 codes among 120,000 units / among 1,000 (per code)", "1,000 units")
                       .plottedIn("dictionaries", "1,000 codes of 120,000 / 1,000 units"));
    return rows;
}

// The commands as users run them, each beside its peer doing the same work,
// on the 5 MB document whose coded texts are codes alone ({file}), through
// the installation with lexiconLib and an XLIFF dictionary of 1,000 units.
// Every row is timed as a whole process; a peer's peak memory is its own,
// that of a row of several processes the largest of them.
std::vector<Row> commandRows() {
    const std::string orvane = "{lexicon}/orvane", french = "{data}/dictionaries/fr_1000.xlf",
                      german = "{data}/dictionaries/de_1000_v2.xlf", translated = "{scratch}/command.fr.xml",
                      translatedTemplate = "{scratch}/bench_01.fr.xsl";
    auto inFrench = [&](std::initializer_list<std::string> arguments) {
        std::vector<std::string> line = {orvane, "--lang", "fr", "--dict", french};
        line.insert(line.end(), arguments);
        return line;
    };
    // The batch's 80 outputs made by one call each, in the batch's order.
    std::vector<std::string> singles = {"{self}", "child", "serial"};
    for (int file = 1; file <= kBatchFiles; ++file) {
        char stem[32];
        snprintf(stem, sizeof stem, "data_%02d", file);
        for (const char *language : {"fr", "de"})
            for (const char *format : {"1", "2"})
                singles.insert(singles.end(),
                               {orvane, "--lang", language, "--dict", language[0] == 'f' ? french : german, "project",
                                "{data}/batch/" + std::string(stem) + ".xml", "--format", format, "-o",
                                "{scratch}/single_" + std::string(stem) + "." + language + "." + format + ".html",
                                ";"});
    }
    return {
        // itstool finds the coded texts through ITS rules and takes their
        // translations from the .mo of the same units: the translation work
        // of the library, done by a peer of another kind.
        peer("orvane translate", "orvane translate", inFrench({"translate", "{file}", translated})),
        peer("itstool -m", "peer: itstool -m, the same translations from a .mo, under ITS rules",
             {"itstool", "-i", "{data}/command.its", "-m", "{data}/command.fr.mo", "-o", "{scratch}/itstool.xml",
              "{file}"})
            .judged("orvane translate", -1, "", "orvane translate")
            .speedUp()
            .plottedIn("commands", "translate vs itstool")
            .noted("speed-up of orvane translate; the issue measured about 19x"),

        // The opening translates the data file and the 20 templates of its
        // type; the peer translates the file and the one template it applies.
        peer("orvane translate template", "orvane translate of the template bench_01.xsl",
             inFrench({"translate", "{data}/Modeles/bench_01.xsl", translatedTemplate}))
            .sizedBy("{data}/Modeles/bench_01.xsl"),
        peer("xsltproc translated", "xsltproc of the translated template over the translated document",
             {"xsltproc", "--stringparam", "mode", "Client", "-o", "{scratch}/xsltproc.html", translatedTemplate,
              translated}),
        sum("orvane translate + xsltproc", "peer: orvane translate of both + xsltproc",
            {{1, "orvane translate"}, {1, "orvane translate template"}, {1, "xsltproc translated"}}),
        peer("orvane project", "orvane project --format 1",
             inFrench({"project", "{file}", "--format", "1", "-o", "{scratch}/project.html"}))
            .judged("orvane translate + xsltproc", 1.15, "orvane project / orvane translate + xsltproc",
                    "translate + xsltproc")
            .plottedIn("commands", "project vs translate + xsltproc"),

        peer("opening alone",
             "a host's opening alone: Init, SetLanguage, AddDico, InitialisationXML, "
             "OuvertureTraductionXML",
             {"{self}", "child", "lib_host", "{lexicon}", "{file}", french}),
        peer("orvane formats", "orvane formats", inFrench({"formats", "{file}"}))
            .judged("opening alone", 1.1, "orvane formats / the library's opening alone", "the opening alone")
            .plottedIn("commands", "formats vs the opening alone"),

        peer("orvane modify", "orvane modify, 1000 records",
             {orvane, "modify", "{file}", "-o", "{scratch}/modified.xml", "--records", "{data}/mods_1000.records"}),
        peer("xmlstarlet ed -u x1000, 5 MB", "peer: xmlstarlet ed -u, the same 1000 updates",
             {"xmlstarlet", "ed", "{updates {data}/mods_1000.txt}", "{file}"})
            .judged("orvane modify", 50, "xmlstarlet / orvane modify 1000 records (speed-up, at least)",
                    "orvane modify")
            .speedUp()
            .plottedIn("commands", "modify vs xmlstarlet"),

        peer("orvane project -j 8", "orvane project -j 8, 20 data files of 1 MB x 2 formats x 2 languages",
             {orvane, "--dict", french, "--dict", german, "project", "{data}/batch", "--format", "1", "--format", "2",
              "--lang", "fr", "--lang", "de", "-j", "8", "-o", "{scratch}/batch/"})
            .sizedBy("")
            .noted("peak memory of the largest process"),
        peer("80 single projects", "the same 80 outputs by 80 single orvane project calls", singles)
            .sizedBy("")
            .judged("orvane project -j 8", 4, "80 single calls / the batch with -j 8 (speed-up, at least)",
                    "orvane project -j 8")
            .speedUp()
            .plottedIn("commands", "project -j 8 vs 80 single calls"),
    };
}

// One panel of the plot per operation: the operation and its floors.
const std::vector<std::pair<std::string, std::vector<std::string>>> kPanels = {
    {"ParseAndTranslate", {"ParseAndTranslate", "2 SAX parses + SAX copy", "SAX copy"}},
    {"FileModificationsEx",
     {"FileModificationsEx 1", "FileModificationsEx 1000", "FileModificationsEx 10000", "SAX copy"}},
    {"XPath_Open", {"XPath_Open", "xmllint --noout", "tree parse"}},
    {"TranslateBufferXML", {"TranslateBufferXML", "parse + dump"}},
    {"ProjectBufferXML", {"ProjectBufferXML", "parse + XSLT + dump"}},
    {"Workflow opening", {"OuvertureTraductionXML", "P&T of source + 20 templates"}},
};

// The panels of bars, after those of kPanels: a bar per row plotted in the
// panel, with its target as a mark. A panel of speed-ups shows every ratio
// as the peer's time over orvane's, so that higher is better throughout.
struct BarPanel {
    const char *id;
    const char *title;
    bool speedUps;
};
const BarPanel kBarPanels[] = {
    {"commands", "The orvane command: speed-up over its peer (log scale; mark: target)", true},
    {"dictionaries", "Dictionaries: ratio against the reference (mark: target, at most)", false},
};

// ---- running them ---------------------------------------------------------------

struct Options {
    std::string data, install, lexicon, scratch, out, self;
    std::vector<int> sizes{50, 200};
    int reps = 3;
};

struct Measure {
    bool ok = false;
    int runs = 0;
    std::map<std::string, double> ns;  // median per metric
    double rssMb = 0;                  // median peak resident set
};

double now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double fileMb(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) / 1e6 : 0;
}

// A program named with a folder is looked for there, else on the PATH.
bool onPath(const std::string &program) {
    if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
    const char *path = getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

// One run of a command in the scratch folder: wall time, peak memory, and
// what it printed (kept for our own children, whose lines are the metrics).
struct Run {
    bool ok = false;
    double seconds = 0;
    double rssMb = 0;
    std::string out;
};

Run runOnce(const std::vector<std::string> &argv, const std::string &scratch, bool keepOutput) {
    Run run;
    int pipeFd[2];
    if (pipe(pipeFd) != 0) return run;
    const double start = now();
    const pid_t pid = fork();
    if (pid == 0) {
        // the children's complaints go to one log in the scratch folder
        const int log = open((scratch + "/children.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (chdir(scratch.c_str()) != 0 || log < 0) _exit(126);
        dup2(pipeFd[1], 1);
        dup2(log, 2);
        close(pipeFd[0]);
        std::vector<char *> args;
        for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(pipeFd[1]);
    char buffer[1 << 16];
    for (ssize_t n; pid > 0 && (n = read(pipeFd[0], buffer, sizeof buffer)) > 0;)
        if (keepOutput) run.out.append(buffer, static_cast<size_t>(n));
    close(pipeFd[0]);
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return run;
    run.seconds = now() - start;
    run.rssMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// The jobs of one section, run in rounds: every job once, then every job
// again, so that a change in the machine's load falls on a row and on its
// floor alike. A job stops repeating once its runs have taken kRowBudget
// seconds: the rows of the large document still get two or three runs, the
// median of which a single slow run on a shared machine does not move.
constexpr double kRowBudget = 12.0;

class Batch {
public:
    explicit Batch(const Options &o) : m_o(o) {}
    // A command already added is run once for every row that names it.
    const Measure &add(const std::string &label, const std::vector<std::string> &argv, bool peer) {
        for (Job &job : m_jobs)
            if (job.argv == argv) return job.measure;
        m_jobs.push_back(Job{label, argv, peer, {}, {}, {}, 0, false});
        return m_jobs.back().measure;
    }
    void run() {
        for (int round = 0; round < m_o.reps; ++round) {
            fprintf(stderr, "  round %d of %d\n", round + 1, m_o.reps);
            for (Job &job : m_jobs) {
                if (job.failed || (round > 0 && job.spent > kRowBudget)) continue;
                const Run run = runOnce(job.argv, m_o.scratch, !job.peer);
                job.failed = !run.ok;
                if (job.failed) continue;
                std::istringstream lines(job.peer ? "time " + std::to_string(run.seconds * 1e9) : run.out);
                std::string name;
                for (double value; lines >> name >> value;) job.samples[name].push_back(value);
                job.rss.push_back(run.rssMb);
                job.spent += run.seconds;
                ++job.measure.runs;
            }
        }
        for (Job &job : m_jobs) {
            Measure &m = job.measure;
            m.ok = !job.failed && m.runs > 0;
            if (m.ok) {
                for (auto &entry : job.samples) m.ns[entry.first] = median(entry.second);
                m.rssMb = median(job.rss);
                fprintf(stderr, "  %-46s %8.3f s  %7.1f MB  (%d run%s)\n", job.label.c_str(), m.ns["time"] / 1e9,
                        m.rssMb, m.runs, m.runs > 1 ? "s" : "");
            } else {
                fprintf(stderr, "  %-46s FAILED\n", job.label.c_str());
            }
        }
    }

private:
    struct Job {
        std::string label;
        std::vector<std::string> argv;
        bool peer;
        Measure measure;
        std::map<std::string, std::vector<double>> samples;
        std::vector<double> rss;
        double spent;
        bool failed;
    };
    const Options &m_o;
    std::deque<Job> m_jobs;  // stable references for the callers
};

// ---- the results ----------------------------------------------------------------

struct Result {
    double seconds = -1;  // median wall time (or per call)
    double mb = 0;        // data size for MB/s
    double rssMb = -1;
    double ratio = -1;
    std::string against;
    std::string note;
};

struct Check {
    std::string what;
    double measured;
    double limit;
    std::string unit;
    bool met;
};

struct Report {
    struct Section {
        std::string title;
        std::vector<Row> rows;
        std::vector<Result> results;
    };
    std::vector<Section> sections;
    std::vector<Check> checks;
    // plot series: row id -> size -> (MB/s, peak MB)
    std::map<std::string, std::map<int, std::pair<double, double>>> series;
    // the bars of each panel of kBarPanels: a ratio and its target
    struct Bar {
        std::string label;
        double ratio, limit;
        bool atLeast;
    };
    std::map<std::string, std::vector<Bar>> bars;
};

// The files of a section's commands.
struct Files {
    const Options &o;
    std::string file;
    std::string expand(std::string text) const {
        const std::pair<const char *, std::string> names[] = {
            {"{self}", o.self}, {"{install}", o.install},          {"{lexicon}", o.lexicon}, {"{data}", o.data},
            {"{file}", file},   {"{out}", o.scratch + "/out.xml"}, {"{scratch}", o.scratch}};
        for (const auto &name : names)
            for (size_t at; (at = text.find(name.first)) != std::string::npos;)
                text.replace(at, strlen(name.first), name.second);
        return text;
    }
    std::vector<std::string> expand(const std::vector<std::string> &arguments) const {
        std::vector<std::string> out;
        for (const std::string &argument : arguments) {
            const std::string text = expand(argument);
            if (text.compare(0, 9, "{updates ") != 0) {
                out.push_back(text);
                continue;
            }
            for (const Modification &m : readModifications(text.substr(9, text.size() - 10))) {
                std::string path = "/" + m.path;
                if (m.attribute) path.insert(path.rfind('/') + 1, "@");
                out.insert(out.end(), {"-u", path, "-v", m.value});
            }
        }
        return out;
    }
};

// "-" for what was not measured.
std::string fmt(double v, const char *format) {
    if (v < 0) return "-";
    char b[64];
    snprintf(b, sizeof b, format, v);
    return b;
}

std::string join(const std::string &a, const std::string &b) { return a.empty() || b.empty() ? a + b : a + "; " + b; }

// Runs the rows of one section and judges them; `prefix` names the size in
// the targets.
void runSection(const Options &o, const std::string &title, std::vector<Row> rows, const Files &files,
                const std::string &prefix, int size, Report &report) {
    const bool smallest = size == *std::min_element(o.sizes.begin(), o.sizes.end());
    Batch batch(o);
    std::vector<const Measure *> measures(rows.size(), nullptr);
    std::vector<Result> results(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row &row = rows[i];
        if (row.kind == Row::Sum) continue;
        const std::vector<std::string> argv = files.expand(row.command);
        if (row.kind == Row::Peer && !onPath(argv[0])) results[i].note = "not installed";
        else if (row.smallestSizeOnly && !smallest) results[i].note = "smallest size only";
        else measures[i] = &batch.add(row.id, argv, row.kind == Row::Peer);
    }
    batch.run();

    std::map<std::string, const Result *> byId;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row &row = rows[i];
        Result &r = results[i];
        r.mb = row.perCall ? 0 : fileMb(files.expand(row.input));
        if (row.kind == Row::Sum) {
            double seconds = 0, rss = 0;
            for (const auto &term : row.terms) {
                const Result *t = byId.at(term.second);
                seconds = t->seconds > 0 && seconds >= 0 ? seconds + term.first * t->seconds : -1;
                rss = term.first > 0 && t->rssMb > 0 && rss >= 0 ? std::max(rss, t->rssMb) : -1;
            }
            r.seconds = seconds;
            r.rssMb = rss;
        } else if (const Measure *m = measures[i]) {
            auto it = m->ns.find(row.metric);
            r.seconds = m->ok && it != m->ns.end() ? it->second / 1e9 : -1;
            r.rssMb = m->ok && !row.perCall ? m->rssMb : -1;
            if (!m->ok) r.note = "FAILED";
            else if (m->runs < o.reps) r.note = m->runs == 1 ? "1 run" : std::to_string(m->runs) + " runs";
        }
        byId[row.id] = &r;
    }

    auto checkThat = [&report](const std::string &what, double measured, double limit, const char *unit,
                               bool atLeast = false) {
        report.checks.push_back({what, measured, limit, unit, atLeast ? measured >= limit : measured <= limit});
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row &row = rows[i];
        Result &r = results[i];
        const Measure *m = measures[i];
        if (!row.against.empty()) {
            const Result &a = *byId.at(row.against);
            r.against = row.againstShown;
            if (r.seconds > 0 && a.seconds > 0) r.ratio = r.seconds / a.seconds;
            if (row.limit > 0 && r.ratio > 0) checkThat(prefix + row.check, r.ratio, row.limit, "x", row.atLeast);
            if (!row.panel.empty() && r.ratio > 0)
                report.bars[row.panel].push_back({row.barLabel, r.ratio, row.limit, row.atLeast});
            if (row.memoryLimit > 0 && r.rssMb > 0 && a.rssMb > 0)
                checkThat(prefix + row.memoryCheck, r.rssMb / a.rssMb, row.memoryLimit, "x");
        }
        if (!row.memoryBaseline.empty() && r.rssMb > 0 && r.mb > 0) {
            const Result &base = *byId.at(row.memoryBaseline);
            if (base.rssMb > 0) {
                // peak memory is in MiB (wait4's kilobytes), file sizes in MB
                const double added = (r.rssMb - base.rssMb) * 1048576.0 / 1e6;
                checkThat(prefix + row.addedCheck, added / r.mb, row.addedLimit, "x");
                if (!row.memoryBarLabel.empty())
                    report.bars[row.panel].push_back({row.memoryBarLabel, added / r.mb, row.addedLimit, false});
                char text[96];
                snprintf(text, sizeof text, "%.1f MB added, %.2fx the file", added, added / r.mb);
                r.note = join(r.note, text);
            }
        }
        if (row.maxPeakMb > 0 && r.rssMb > 0)
            checkThat(prefix + row.id + " peak memory", r.rssMb, row.maxPeakMb, " MB");
        if (row.maxMicros > 0) {
            r.against = "at most " + fmt(row.maxMicros, "%.0f") + " µs";
            if (r.seconds > 0) checkThat(prefix + row.id + " (per call)", r.seconds * 1e6, row.maxMicros, " µs");
        }
        if (!row.mustSucceed.empty()) checkThat(row.mustSucceed, m != nullptr && m->ok ? 1 : 0, 1, "", true);
        r.note = join(r.note, row.note);
        if (size > 0 && r.seconds > 0 && r.mb > 0) report.series[row.id][size] = {r.mb / r.seconds, r.rssMb};
    }
    report.sections.push_back({title, std::move(rows), std::move(results)});
}

// ---- writing them -----------------------------------------------------------------

std::string fmtSeconds(const Result &r, bool perCall) {
    if (r.seconds < 0) return "-";
    if (perCall) return fmt(r.seconds * 1e6, "%.2f µs/call");
    return r.seconds < 0.01 ? fmt(r.seconds * 1e3, "%.2f ms") : fmt(r.seconds, "%.3f s");
}

void writeMarkdown(const Options &o, const Report &report) {
    std::ofstream md(o.out + "/RESULTS.md");
    char date[64];
    time_t t = time(nullptr);
    strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", gmtime(&t));
    md << "# Benchmark results\n\n"
       << "Generated by `make bench` on " << date << " (" << sysconf(_SC_NPROCESSORS_ONLN)
       << " CPUs online, each row a single-threaded child process; median of up to " << o.reps
       << " runs, taken in rounds so that a change in the machine's load falls on a row and its floor alike, fewer for "
          "a row once its runs have taken 12 s; xmlstarlet, which takes most of a minute at 50 MB, "
          "runs at the smallest size only). Times are wall times; MB/s is the input size over that time; "
          "peak memory is the child's maximum resident set (wait4). The ratio compares a row with the row it is "
          "judged against, measured in the same run on the same data. Library rows call the exports of the "
          "built libOrvane_lib.so, loaded with dlopen from a staged installation, with a constant-time "
          "translator (one row with lexiconLib and an XLIFF dictionary instead). The dictionary rows load "
          "lexiconLib.so alone with dlopen, as the library does; the memory a dictionary adds is the peak above "
          "that of the companion loaded without one. The rows of the orvane command are whole processes, each "
          "beside a peer doing the same work in the same run, through the installation with lexiconLib and an "
          "XLIFF dictionary; a speed-up is the peer's time over orvane's.\n\n"
          "![throughput and memory](RESULTS.png)\n\n";
    for (const Report::Section &section : report.sections) {
        md << "## " << section.title << "\n\n"
           << "| Row | time | MB/s | peak MB | judged against | ratio | target | |\n"
           << "|---|---:|---:|---:|---|---:|---:|---|\n";
        for (size_t i = 0; i < section.rows.size(); ++i) {
            const Row &row = section.rows[i];
            const Result &r = section.results[i];
            const double mbps = r.seconds > 0 && r.mb > 0 ? r.mb / r.seconds : -1;
            std::string verdict;
            if (row.limit > 0 && r.ratio > 0)
                verdict = (row.atLeast ? r.ratio >= row.limit : r.ratio <= row.limit) ? "met" : "**missed**";
            md << "| " << row.name << " | " << fmtSeconds(r, row.perCall) << " | " << fmt(mbps, "%.1f") << " | "
               << fmt(r.rssMb, "%.1f") << " | " << r.against << " | " << fmt(r.ratio, "%.2f") << " | "
               << (row.limit > 0 ? fmt(row.limit, row.atLeast ? "≥ %.2f" : "≤ %.2f") : "") << " | "
               << join(verdict, r.note) << " |\n";
        }
        md << "\n";
    }
    md << "## Targets\n\n| Target | measured | limit | |\n|---|---:|---:|---|\n";
    for (const Check &c : report.checks) {
        char measured[64];  // a growth may be negative
        snprintf(measured, sizeof measured, "%.2f", c.measured);
        md << "| " << c.what << " | " << measured << c.unit << " | " << fmt(c.limit, "%.2f") << c.unit << " | "
           << (c.met ? "met" : "**missed**") << " |\n";
    }
    md << "\n";
}

// Throughput solid, memory dashed on the right axis, one panel per operation.
void writePlot(const Options &o, const Report &report) {
    const std::string dat = o.scratch + "/results.dat", gp = o.scratch + "/results.gp";
    std::ofstream data(dat);
    std::vector<std::string> names;
    for (const auto &s : report.series) names.push_back(s.first);
    data << "# size";
    for (const std::string &n : names) data << " \"" << n << " MB/s\" \"" << n << " MB\"";
    data << "\n";
    for (int size : o.sizes) {
        data << size;
        for (const std::string &n : names) {
            auto it = report.series.at(n).find(size);
            if (it == report.series.at(n).end()) data << " NaN NaN";
            else data << " " << it->second.first << " " << (it->second.second > 0 ? it->second.second : NAN);
        }
        data << "\n";
    }
    data.close();
    std::ofstream plot(gp);
    // Three rows of panels under the title: the operations by size, three
    // a row, then the panels of bars, two a row.
    auto placeAt = [&plot](int row, int column, int columns) {
        plot << "set origin " << static_cast<double>(column) / columns << "," << 0.96 - 0.32 * (row + 1)
             << "\nset size " << 1.0 / columns << ",0.32\n";
    };
    plot << "set terminal pngcairo noenhanced size 1500,1500 font ',9'\nset output '" << o.out << "/RESULTS.png'\n"
         << "set multiplot title 'Orvane_lib: throughput (solid, MB/s) and peak memory (dashed, MB) against file "
            "size; the command and the dictionaries against their peers'\n"
         << "set xlabel 'file size (MB)'\nset ylabel 'MB/s'\nset y2label 'peak MB'\nset y2tics\nset ytics nomirror\n"
         << "set key top left font ',8'\nset yrange [0:*]\nset y2range [0:*]\nset grid\n";
    int placed = 0;
    for (const auto &panel : kPanels) {
        placeAt(placed / 3, placed % 3, 3);
        ++placed;
        plot << "set title '" << panel.first << "'\nplot ";
        int color = 1;
        for (const std::string &n : panel.second) {
            auto pos = std::find(names.begin(), names.end(), n);
            if (pos == names.end()) continue;
            const long col = 2 + 2 * (pos - names.begin());
            plot << (color == 1 ? "" : ", ") << "'" << dat << "' using 1:" << col << " with linespoints lc " << color
                 << " dt 1 title '" << n << "', '' using 1:" << col + 1 << " axes x1y2 with linespoints lc " << color
                 << " dt 2 notitle";
            ++color;
        }
        if (color == 1) plot << "0 lc rgb 'white' notitle\nset label 1 'no data' at graph 0.5,0.5 center";
        else plot << "\nunset label 1";
        plot << "\n";
    }
    plot << "unset xlabel\nunset y2label\nunset y2tics\nset ylabel 'ratio'\nset style fill solid 0.5\n"
         << "set boxwidth 0.6\nset xtics rotate by 20 right font ',8'\nset key top right\n";
    int column = 0;
    for (const BarPanel &panel : kBarPanels) {
        placeAt(2, column++, 2);
        auto bars = report.bars.find(panel.id);
        const std::string file = o.scratch + "/results_" + panel.id + ".dat";
        std::ofstream values(file);
        if (bars != report.bars.end())
            for (const Report::Bar &bar : bars->second) {
                // as the peer's time over orvane's: at least the target
                const bool inverted = panel.speedUps && !bar.atLeast;
                const double limit = bar.limit > 0 ? (inverted ? 1 / bar.limit : bar.limit) : NAN;
                values << '"' << bar.label << "\" " << (inverted ? 1 / bar.ratio : bar.ratio) << " " << limit << "\n";
            }
        values.close();
        plot << "set title '" << panel.title << "'\n"
             << (panel.speedUps ? "set logscale y\nset yrange [*:*]\n" : "unset logscale y\nset yrange [0:*]\n");
        if (bars == report.bars.end())
            plot << "set xrange [0:1]\nset label 1 'no data' at graph 0.5,0.5 center\nplot 0 lc rgb 'white' notitle\n"
                 << "unset label 1\nset xrange [*:*]\n";
        else
            plot << "set xrange [-0.5:" << bars->second.size() - 0.5 << "]\nplot '" << file
                 << "' using 0:2:xtic(1) with boxes lc 3 title 'measured', '' using 0:3 with points pt 9 ps 2 lc 7 "
                    "title 'target'\n";
    }
    plot << "unset multiplot\n";
    plot.close();
    if (!onPath("gnuplot"))
        fprintf(stderr, "orvane_bench: gnuplot not installed, no plot (script left in %s)\n", gp.c_str());
    else if (!runOnce({"gnuplot", gp}, o.scratch, false).ok)
        fprintf(stderr, "orvane_bench: gnuplot failed on %s\n", gp.c_str());
}

}  // namespace

int runRows(int argc, char **argv) {
    Options o;
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    o.self = n > 0 ? std::string(self, static_cast<size_t>(n)) : "orvane_bench";
    for (int i = 0; i + 1 < argc; i += 2) {
        const std::string flag = argv[i], value = argv[i + 1];
        if (flag == "--data") o.data = value;
        else if (flag == "--install") o.install = value;
        else if (flag == "--lexicon-install") o.lexicon = value;
        else if (flag == "--scratch") o.scratch = value;
        else if (flag == "--out") o.out = value;
        else if (flag == "--reps") o.reps = std::max(1, atoi(value.c_str()));
        else if (flag == "--sizes") {
            o.sizes.clear();
            std::istringstream sizes(value);
            for (int s; sizes >> s;) o.sizes.push_back(s);
        } else {
            fprintf(stderr, "orvane_bench: unknown option %s\n", flag.c_str());
            return 2;
        }
    }
    if (o.data.empty() || o.install.empty() || o.lexicon.empty() || o.scratch.empty() || o.out.empty() ||
        o.sizes.empty()) {
        fprintf(stderr, "orvane_bench: --data, --install, --lexicon-install, --scratch, --out and --sizes are "
                        "required\n");
        return 2;
    }
    if (access((o.install + "/libOrvane_lib.so").c_str(), R_OK) != 0) {
        fprintf(stderr, "orvane_bench: no libOrvane_lib.so in %s\n", o.install.c_str());
        return 1;
    }
    mkdir(o.scratch.c_str(), 0755);

    Report report;
    for (int size : o.sizes) {
        const Files files{o, o.data + "/project_" + std::to_string(size) + ".xml"};
        const double mb = fileMb(files.file);
        fprintf(stderr, "== project document of %.1f MB\n", mb);
        runSection(o, "Project document, " + fmt(mb, "%.0f") + " MB", projectRows(), files,
                   std::to_string(size) + " MB: ", size, report);
    }
    // A streaming rewrite's memory must not grow with the document.
    for (const Row &row : projectRows()) {
        auto bySize = report.series.find(row.id);
        if (row.maxGrowthMb < 0 || bySize == report.series.end() || bySize->second.size() < 2) continue;
        const double growth = bySize->second.rbegin()->second.second - bySize->second.begin()->second.second;
        report.checks.push_back({row.id + " memory growth from the smallest to the largest size", growth,
                                 row.maxGrowthMb, " MB", growth <= row.maxGrowthMb});
    }
    fprintf(stderr, "== dictionaries\n");
    runSection(o, "Dictionaries: lexiconLib.so alone", dictionaryRows(), Files{o, ""}, "", 0, report);
    fprintf(stderr, "== the command as users run it\n");
    const Files command{o, o.data + "/command.xml"};
    runSection(o, "The orvane command against its peers, " + fmt(fileMb(command.file), "%.0f") + " MB document",
               commandRows(), command, "", 0, report);
    fprintf(stderr, "== encrypted documents\n");
    runSection(o, "Encrypted documents", encryptedRows(), Files{o, ""}, "", 0, report);

    writeMarkdown(o, report);
    writePlot(o, report);
    fprintf(stderr, "results: %s/RESULTS.md and %s/RESULTS.png\n", o.out.c_str(), o.out.c_str());
    return 0;
}

}  // namespace bench

int main(int argc, char **argv) {
    const std::string command = argc >= 2 ? argv[1] : "";
    if (command == "child" && argc >= 3) return bench::runChild(argc - 2, argv + 2);
    if (command == "data") return bench::generateData(argc - 2, argv + 2);
    if (command == "run") return bench::runRows(argc - 2, argv + 2);
    fprintf(stderr, "usage: orvane_bench data DIR SIZE_MB...\n"
                    "       orvane_bench run --data DIR --install DIR --lexicon-install DIR --scratch DIR --out DIR "
                    "[--sizes \"50 200\"] [--reps N]\n"
                    "       orvane_bench child KIND ARG...\n");
    return 2;
}
