// The benchmark runner: every row is one child process (so that its peak
// memory is its own), run several times; the table compares each operation
// with the floor row it is judged against, measured in the same run.
//
//   orvane_bench run --data DIR --install DIR --scratch DIR --out DIR
//                    [--sizes "50 200"] [--reps 3]
//   orvane_bench child KIND ARG...     one measurement (used by run)
//
// A child prints "metric nanoseconds" lines on standard output; "time" is
// the operation's own wall time, other metrics are per-call times.
#include "BenchChild.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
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
#include <vector>

namespace {

int g_reps = 3;  // asked repetitions: a row run fewer times says so

struct Options {
    std::string data, install, scratch, out, self;
    std::vector<int> sizes{50, 200};
    int reps = 3;
};

struct Measure {
    bool ok = false;
    bool ran = false;
    int runs = 0;
    std::map<std::string, double> ns;  // median per metric
    double rssMb = 0;                  // median peak resident set
    std::string note;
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

bool fileExists(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

double fileMb(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) / 1e6 : 0;
}

bool onPath(const std::string &program) {
    const char *path = getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

// One run of a command: wall time, peak memory, and what it printed.
struct Run {
    bool ok = false;
    double seconds = 0;
    double rssMb = 0;
    std::string out;
};

Run runOnce(const std::vector<std::string> &argv, const std::string &stdoutFile, const std::string &cwd) {
    Run run;
    int pipeFd[2] = {-1, -1};
    if (stdoutFile.empty() && pipe(pipeFd) != 0) return run;
    const double start = now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        int fd = stdoutFile.empty() ? pipeFd[1] : open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        // the children's complaints go to one log in the scratch folder
        int log = cwd.empty() ? open("/dev/null", O_WRONLY)
                              : open((cwd + "/children.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(log, 2);
        if (pipeFd[0] >= 0) close(pipeFd[0]);
        std::vector<char *> args;
        for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    if (pipeFd[1] >= 0) close(pipeFd[1]);
    if (pid < 0) return run;
    if (pipeFd[0] >= 0) {
        char buffer[4096];
        ssize_t n;
        while ((n = read(pipeFd[0], buffer, sizeof buffer)) > 0) run.out.append(buffer, static_cast<size_t>(n));
        close(pipeFd[0]);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.seconds = now() - start;
    run.rssMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// The jobs of one document, run in rounds: every job once, then every job
// again, so that a change in the machine's load falls on a row and on its
// floor alike. A job stops repeating once its runs have taken kRowBudget
// seconds: the rows of the large document still get two or three runs, the
// median of which a single slow run on a shared machine does not move.
constexpr double kRowBudget = 12.0;

class Batch {
public:
    explicit Batch(const Options &o) : m_o(o) {}
    const Measure &add(const std::string &label, const std::vector<std::string> &argv, bool peer,
                       const std::string &peerOutput = std::string()) {
        m_jobs.push_back(Job{label, argv, peer, peerOutput, {}, {}, {}, 0, false});
        return m_jobs.back().measure;
    }
    void run() {
        for (int round = 0; round < m_o.reps; ++round) {
            fprintf(stderr, "  round %d of %d\n", round + 1, m_o.reps);
            for (Job &job : m_jobs) {
                if (job.failed || (round > 0 && job.spent > kRowBudget)) continue;
                Run run = runOnce(
                    job.argv, job.peer ? (job.output.empty() ? std::string("/dev/null") : job.output) : std::string(),
                    m_o.scratch);
                job.measure.ran = true;
                if (!run.ok) {
                    job.failed = true;
                    continue;
                }
                if (job.peer) {
                    job.samples["time"].push_back(run.seconds * 1e9);
                } else {
                    std::istringstream lines(run.out);
                    std::string name;
                    double value;
                    while (lines >> name >> value) job.samples[name].push_back(value);
                }
                job.rss.push_back(run.rssMb);
                job.spent += run.seconds;
                ++job.measure.runs;
            }
        }
        for (Job &job : m_jobs) {
            Measure &m = job.measure;
            m.ok = !job.failed && m.runs > 0;
            if (job.failed) m.note = "failed";
            if (m.ok) {
                for (auto &entry : job.samples) m.ns[entry.first] = median(entry.second);
                m.rssMb = median(job.rss);
            }
            fprintf(stderr, "  %-46s %s", job.label.c_str(), m.ok ? "" : "FAILED");
            if (m.ok)
                fprintf(stderr, "%8.3f s  %7.1f MB  (%d run%s)", m.ns["time"] / 1e9, m.rssMb, m.runs,
                        m.runs > 1 ? "s" : "");
            fprintf(stderr, "\n");
        }
    }

private:
    struct Job {
        std::string label;
        std::vector<std::string> argv;
        bool peer;
        std::string output;
        Measure measure;
        std::map<std::string, std::vector<double>> samples;
        std::vector<double> rss;
        double spent;
        bool failed;
    };
    const Options &m_o;
    std::deque<Job> m_jobs;  // stable references for the callers
};

// ---- the table --------------------------------------------------------------

struct Row {
    std::string name;
    std::string against;  // what the ratio compares with
    double seconds = -1;  // median wall time (or per call when perCall)
    double mb = 0;        // data size for MB/s
    double rssMb = -1;
    double ratio = -1;
    double target = -1;  // the ratio not to exceed; -1 for none
    bool perCall = false;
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
    std::vector<std::pair<std::string, std::vector<Row>>> sections;
    std::vector<Check> checks;
    // plot series: name -> size -> (MB/s, MB)
    std::map<std::string, std::map<int, std::pair<double, double>>> series;
};

double metric(const Measure &m, const char *name = "time") {
    auto it = m.ns.find(name);
    return m.ok && it != m.ns.end() ? it->second / 1e9 : -1;
}

Row row(const std::string &name, const Measure &m, double mb, const char *name2 = "time") {
    Row r;
    r.name = name;
    r.seconds = metric(m, name2);
    r.mb = mb;
    r.rssMb = m.ok ? m.rssMb : -1;
    if (!m.ran) r.note = "not run";
    else if (!m.ok) r.note = "FAILED";
    else if (m.runs < g_reps) r.note = m.runs == 1 ? "1 run" : std::to_string(m.runs) + " runs";
    return r;
}

void judge(Row &r, double floorSeconds, const std::string &against, double target, Report &report,
           const std::string &what) {
    r.against = against;
    r.target = target;
    if (r.seconds > 0 && floorSeconds > 0) r.ratio = r.seconds / floorSeconds;
    if (target > 0 && r.ratio > 0) report.checks.push_back({what, r.ratio, target, "x", r.ratio <= target});
}

std::string fmtSeconds(const Row &r) {
    char b[64];
    if (r.seconds < 0) return "-";
    if (r.perCall) snprintf(b, sizeof b, "%.2f µs/call", r.seconds * 1e6);
    else if (r.seconds < 0.01) snprintf(b, sizeof b, "%.2f ms", r.seconds * 1e3);
    else snprintf(b, sizeof b, "%.3f s", r.seconds);
    return b;
}

std::string fmt(double v, const char *format) {
    if (v < 0) return "-";
    char b[64];
    snprintf(b, sizeof b, format, v);
    return b;
}

std::string signedFmt(double v) {
    char b[64];
    snprintf(b, sizeof b, "%.2f", v);
    return b;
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
          "a row "
          "once its runs have taken 12 s; xmlstarlet, which takes most of a minute at 50 MB, "
          "runs at the smallest size only). Times are wall times; MB/s is the input size over that time; "
          "peak memory is the child's maximum resident set (wait4). The ratio compares a row with the row it is "
          "judged against, measured in the same run on the same data. Library rows call the exports of the "
          "built libOrvane_lib.so, loaded with dlopen from a staged installation, with a constant-time "
          "translator.\n\n![throughput and memory](RESULTS.png)\n\n";
    for (const auto &section : report.sections) {
        md << "## " << section.first << "\n\n"
           << "| Row | time | MB/s | peak MB | judged against | ratio | target | |\n"
           << "|---|---:|---:|---:|---|---:|---:|---|\n";
        for (const Row &r : section.second) {
            const double mbps = (!r.perCall && r.seconds > 0 && r.mb > 0) ? r.mb / r.seconds : -1;
            std::string verdict;
            if (r.target > 0 && r.ratio > 0) verdict = r.ratio <= r.target ? "met" : "**missed**";
            md << "| " << r.name << " | " << fmtSeconds(r) << " | " << fmt(mbps, "%.1f") << " | "
               << fmt(r.rssMb, "%.1f") << " | " << (r.against.empty() ? "" : r.against) << " | " << fmt(r.ratio, "%.2f")
               << " | " << (r.target > 0 ? fmt(r.target, "≤ %.2f") : "") << " | " << verdict
               << (r.note.empty() ? "" : (verdict.empty() ? "" : "; ") + r.note) << " |\n";
        }
        md << "\n";
    }
    md << "## Targets\n\n| Target | measured | limit | |\n|---|---:|---:|---|\n";
    for (const Check &c : report.checks)
        md << "| " << c.what << " | " << signedFmt(c.measured) << c.unit << " | " << fmt(c.limit, "%.2f") << c.unit
           << " | " << (c.met ? "met" : "**missed**") << " |\n";
    md << "\n";
}

void writePlot(const Options &o, const Report &report) {
    const std::string dat = o.scratch + "/results.dat";
    const std::string gp = o.scratch + "/results.gp";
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
            if (it == report.series.at(n).end() || it->second.first <= 0) data << " NaN NaN";
            else data << " " << it->second.first << " " << it->second.second;
        }
        data << "\n";
    }
    data.close();
    // One panel per operation: the operation and its floor, throughput solid,
    // memory dashed on the right axis.
    const std::vector<std::pair<std::string, std::vector<std::string>>> panels = {
        {"ParseAndTranslate", {"ParseAndTranslate", "floor: 2 SAX parses + SAX copy", "SAX copy"}},
        {"FileModificationsEx",
         {"FileModificationsEx 1", "FileModificationsEx 1000", "FileModificationsEx 10000", "SAX copy"}},
        {"XPath_Open", {"XPath_Open", "xmllint --noout", "tree parse"}},
        {"TranslateBufferXML", {"TranslateBufferXML", "parse + dump (memory)"}},
        {"ProjectBufferXML", {"ProjectBufferXML", "parse + XSLT + dump (memory)"}},
        {"Workflow opening", {"OuvertureTraductionXML", "P&T of source + 20 templates"}},
    };
    std::ofstream plot(gp);
    plot << "set terminal pngcairo noenhanced size 1500,1000 font ',9'\nset output '" << o.out << "/RESULTS.png'\n"
         << "set multiplot layout 2,3 title 'Orvane_lib: throughput (solid, MB/s) and peak memory (dashed, MB) "
            "against file size'\n"
         << "set xlabel 'file size (MB)'\nset ylabel 'MB/s'\nset y2label 'peak MB'\nset y2tics\nset ytics nomirror\n"
         << "set key top left font ',8'\nset yrange [0:*]\nset y2range [0:*]\nset grid\n";
    for (const auto &panel : panels) {
        plot << "set title '" << panel.first << "'\nplot ";
        bool first = true;
        int color = 1;
        for (const std::string &n : panel.second) {
            auto pos = std::find(names.begin(), names.end(), n);
            if (pos == names.end()) continue;
            const long col = 2 + 2 * (pos - names.begin());
            const std::string &title = n;
            plot << (first ? "" : ", ") << "'" << dat << "' using 1:" << col << " with linespoints lc " << color
                 << " dt 1 title '" << title << "', '' using 1:" << col + 1 << " axes x1y2 with linespoints lc "
                 << color << " dt 2 notitle";
            first = false;
            ++color;
        }
        if (first) plot << "0 lc rgb 'white' notitle\nset label 1 'no data' at graph 0.5,0.5 center";
        else plot << "\nunset label 1";
        plot << "\n";
    }
    plot << "unset multiplot\n";
    plot.close();
    if (onPath("gnuplot")) {
        if (!runOnce({"gnuplot", gp}, "/dev/null", std::string()).ok)
            fprintf(stderr, "orvane_bench: gnuplot failed on %s\n", gp.c_str());
    } else {
        fprintf(stderr, "orvane_bench: gnuplot not installed, no plot (script left in %s)\n", gp.c_str());
    }
}

// The same 1000 updates for xmlstarlet as for the library.
std::vector<std::string> xmlstarletUpdates(const std::string &modsFile, const std::string &input) {
    std::vector<std::string> args{"xmlstarlet", "ed"};
    for (const bench::Modification &m : bench::readModifications(modsFile)) {
        std::string path = "/" + m.path;
        if (m.attribute) {
            const size_t slash = path.rfind('/');
            path = path.substr(0, slash) + "/@" + path.substr(slash + 1);
        }
        args.insert(args.end(), {"-u", path, "-v", m.value});
    }
    args.push_back(input);
    return args;
}

void addSeries(Report &report, const std::string &name, int size, const Row &r) {
    if (r.seconds > 0 && r.mb > 0) report.series[name][size] = {r.mb / r.seconds, r.rssMb};
}

int runAll(Options o) {
    const std::string &d = o.data;
    auto child = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {o.self, "child"});
        return args;
    };
    const std::string lib = o.install;
    const std::string key = d + "/key.bin";
    const bool haveXmlstarlet = onPath("xmlstarlet"), haveXsltproc = onPath("xsltproc"), haveXmlsec = onPath("xmlsec1"),
               haveXmllint = onPath("xmllint");
    Report report;
    std::vector<std::string> missing;
    for (auto p : {std::make_pair(haveXmlstarlet, "xmlstarlet"), std::make_pair(haveXsltproc, "xsltproc"),
                   std::make_pair(haveXmlsec, "xmlsec1"), std::make_pair(haveXmllint, "xmllint")})
        if (!p.first) missing.push_back(p.second);
    const Measure none;

    for (int size : o.sizes) {
        const std::string file = d + "/project_" + std::to_string(size) + ".xml";
        const std::string out = o.scratch + "/out.xml";
        const double mb = fileMb(file);
        fprintf(stderr, "== project document of %.1f MB\n", mb);
        Batch batch(o);
        const Measure &sax = batch.add("SAX parse", child({"sax", file}), false);
        const Measure &copy = batch.add("SAX copy", child({"copy", file, out}), false);
        const Measure &tree = batch.add("tree parse", child({"tree", file}), false);
        const Measure &dump = batch.add("parse + dump", child({"dump", file}), false);
        const Measure &xslt = batch.add("parse + XSLT + dump", child({"xslt", file, d + "/project.xsl"}), false);
        const Measure &raw = batch.add("raw XPath", child({"xpath", file}), false);
        const Measure &pat = batch.add("ParseAndTranslate", child({"lib_pat", lib, file, out}), false);
        std::map<int, const Measure *> modsOf;
        for (int n : {1, 1000, 10000})
            modsOf[n] =
                &batch.add("FileModificationsEx " + std::to_string(n),
                           child({"lib_mods", lib, file, out, d + "/mods_" + std::to_string(n) + ".txt"}), false);
        const Measure &lxp = batch.add("XPath_Open + reads", child({"lib_xpath", lib, file}), false);
        const char *oneShotExpr = "count(/Project/Settings/Group_003/*)";
        const Measure &getint =
            batch.add("XPath_GetInt one-shot", child({"lib_getint", lib, file, oneShotExpr}), false);
        const Measure &tbuf = batch.add("TranslateBufferXML", child({"lib_tbuf", lib, file}), false);
        const Measure &pbuf = batch.add("ProjectBufferXML", child({"lib_pbuf", lib, file, d + "/project.xsl"}), false);
        const Measure &patsum = batch.add("P&T source + 20 templates", child({"lib_patsum", lib, file}), false);
        const Measure &wf = batch.add("OuvertureTraductionXML", child({"lib_wf", lib, file}), false);
        // xmlstarlet evaluates each of its 1000 paths over the whole tree:
        // most of a minute at 50 MB, so it runs at the smallest size only.
        const bool runStar = haveXmlstarlet && size == *std::min_element(o.sizes.begin(), o.sizes.end());
        const Measure &star =
            runStar ? batch.add("xmlstarlet ed -u x1000", xmlstarletUpdates(d + "/mods_1000.txt", file), true, out)
                    : none;
        const Measure &xsltproc =
            haveXsltproc ? batch.add("xsltproc identity", {"xsltproc", "-o", out, d + "/identity.xsl", file}, true)
                         : none;
        const Measure &noout = haveXmllint ? batch.add("xmllint --noout", {"xmllint", "--noout", file}, true) : none;
        const Measure &lintx =
            haveXmllint ? batch.add("xmllint --xpath", {"xmllint", "--xpath", oneShotExpr, file}, true) : none;
        if (xmlstarletUpdates(d + "/mods_1000.txt", file).size() < 4003)
            fprintf(stderr, "orvane_bench: the 1000 records could not be read\n");

        batch.run();
        auto mods = [&](int n) -> const Measure & { return *modsOf.at(n); };
        const std::string sz = std::to_string(size) + " MB: ";
        std::vector<Row> rows;
        Row rSax = row("floor: libxml2 SAX parse, empty callbacks", sax, mb);
        Row rCopy = row("floor: SAX copy writing the library's byte format", copy, mb);
        Row rTree = row("floor: tree parse (xmlReadFile)", tree, mb);
        Row rDump = row("floor: tree parse from memory + dump", dump, mb);
        Row rXslt = row("floor: tree parse from memory + XSLT + dump", xslt, mb);
        Row rPatFloor;
        rPatFloor.name = "floor: 2 SAX parses + SAX copy";
        rPatFloor.mb = mb;
        if (rSax.seconds > 0 && rCopy.seconds > 0) rPatFloor.seconds = 2 * rSax.seconds + rCopy.seconds;
        rPatFloor.rssMb = std::max(rSax.rssMb, rCopy.rssMb);
        rows.insert(rows.end(), {rSax, rCopy, rTree, rDump, rXslt, rPatFloor});

        Row rPat = row("ORVANE_ParseAndTranslate", pat, mb);
        judge(rPat, rPatFloor.seconds, "2 SAX parses + SAX copy", 1.15, report, sz + "ParseAndTranslate / its floor");
        Row rPass;
        rPass.name = "translating pass alone (ParseAndTranslate − 2 SAX parses)";
        rPass.mb = mb;
        if (rPat.seconds > 0 && rSax.seconds > 0) rPass.seconds = rPat.seconds - 2 * rSax.seconds;
        judge(rPass, rCopy.seconds, "SAX copy", 1.25, report, sz + "translating pass / SAX copy");
        rows.insert(rows.end(), {rPat, rPass});
        if (rPat.rssMb > 0)
            report.checks.push_back({sz + "ParseAndTranslate peak memory", rPat.rssMb, 32, " MB", rPat.rssMb <= 32});

        Row rMod1 = row("ORVANE_FileModificationsEx, 1 record", mods(1), mb);
        judge(rMod1, rCopy.seconds, "SAX copy", -1, report, "");
        rows.push_back(rMod1);
        for (int n : {1000, 10000}) {
            Row r = row("ORVANE_FileModificationsEx, " + std::to_string(n) + " records", mods(n), mb);
            judge(r, rMod1.seconds, "1 record", 1.1, report,
                  sz + "FileModificationsEx " + std::to_string(n) + " / 1 record");
            rows.push_back(r);
        }
        for (int n : {1, 1000, 10000})
            if (mods(n).ok)
                report.checks.push_back({sz + "FileModificationsEx " + std::to_string(n) + " peak memory",
                                         mods(n).rssMb, 32, " MB", mods(n).rssMb <= 32});
        Row rStar = row("peer: xmlstarlet ed -u, the same 1000 updates", star, mb);
        if (!haveXmlstarlet) rStar.note = "not installed";
        else if (!runStar) rStar.note = "smallest size only";
        rows.push_back(rStar);
        if (rStar.seconds > 0 && mods(1000).ok) {
            const double speedup = rStar.seconds / metric(mods(1000));
            report.checks.push_back(
                {sz + "xmlstarlet / FileModificationsEx 1000 (speed-up, at least)", speedup, 9, "x", speedup >= 9});
        }

        Row rNoout = row("peer: xmllint --noout", noout, mb);
        Row rOpen = row("ORVANE_XPath_Open", lxp, mb, "open");
        judge(rOpen, rNoout.seconds, "xmllint --noout", 1.1, report, sz + "XPath_Open / xmllint --noout (time)");
        rOpen.note += std::string(rOpen.note.empty() ? "" : "; ") + "memory includes the reads below";
        if (rOpen.rssMb > 0 && rNoout.rssMb > 0)
            report.checks.push_back({sz + "XPath_Open / xmllint --noout (memory)", rOpen.rssMb / rNoout.rssMb, 1.1, "x",
                                     rOpen.rssMb / rNoout.rssMb <= 1.1});
        rows.insert(rows.end(), {rNoout, rOpen});
        struct Read {
            const char *metric, *name;
        };
        for (const Read &rd : {Read{"plain_int", "XPath_GetIntEx /Project/Settings/Group_003/Param_001"},
                               Read{"plain_string", "XPath_GetStringEx /Project/Settings/Group_003/Param_001"}}) {
            Row rRaw = row(std::string("floor: xmlXPathEval ") + (strchr(rd.name, ' ') + 1), raw, 0, rd.metric);
            rRaw.perCall = true;
            rRaw.rssMb = -1;
            Row r = row(rd.name, lxp, 0, rd.metric);
            r.perCall = true;
            r.rssMb = -1;
            r.against = "at most 5 µs";
            if (r.seconds > 0)
                report.checks.push_back(
                    {sz + rd.name + " (per call)", r.seconds * 1e6, 5, " µs", r.seconds * 1e6 <= 5});
            rows.push_back(rRaw);
            rows.push_back(r);
        }
        for (const Read &rd : {Read{"paren", "XPath_GetIntEx (/Project/Settings/Group_003/Param_001)"},
                               Read{"count", "XPath_GetIntEx count(/Project/Settings/Group_050/*)"},
                               Read{"descendant", "XPath_GetIntEx count(//Group_050/Param_001)"}}) {
            Row rRaw = row(std::string("floor: xmlXPathEval ") + (strchr(rd.name, ' ') + 1), raw, 0, rd.metric);
            rRaw.perCall = true;
            rRaw.rssMb = -1;
            Row r = row(rd.name, lxp, 0, rd.metric);
            r.perCall = true;
            r.rssMb = -1;
            judge(r, rRaw.seconds, "raw evaluation", 1.1, report, sz + rd.name + " / raw evaluation");
            rows.push_back(rRaw);
            rows.push_back(r);
        }
        Row rLintX = row(std::string("peer: xmllint --xpath ") + oneShotExpr, lintx, mb);
        Row rGetInt = row(std::string("ORVANE_XPath_GetInt one-shot ") + oneShotExpr, getint, mb);
        judge(rGetInt, rLintX.seconds, "xmllint --xpath", 1.0, report, sz + "XPath_GetInt / xmllint --xpath");
        rows.insert(rows.end(), {rLintX, rGetInt});

        Row rTbuf = row("ORVANE_TranslateBufferXML (+ FreeBufferXML)", tbuf, mb);
        judge(rTbuf, rDump.seconds, "parse + dump", 1.2, report, sz + "TranslateBufferXML / parse + dump");
        Row rPbuf = row("ORVANE_ProjectBufferXML (+ FreeBufferXML)", pbuf, mb);
        judge(rPbuf, rXslt.seconds, "parse + XSLT + dump", 1.2, report, sz + "ProjectBufferXML / parse + XSLT + dump");
        Row rSum = row("floor: ORVANE_ParseAndTranslate of the source + the 20 templates", patsum, mb);
        Row rWf = row("ORVANE_OuvertureTraductionXML, 20 matching templates", wf, mb);
        judge(rWf, rSum.seconds, "the 21 ParseAndTranslate", 1.2, report,
              sz + "workflow opening / its 21 translations");
        if (wf.ok && wf.ns.count("formats") && wf.ns.at("formats") != 20)
            rWf.note += fmt(wf.ns.at("formats"), "%.0f formats listed, 20 expected");
        Row rXsltproc = row("peer: xsltproc identity", xsltproc, mb);
        judge(rXsltproc, rTree.seconds, "tree parse", -1, report, "");
        if (!haveXsltproc) rXsltproc.note = "not installed";
        rows.insert(rows.end(), {rTbuf, rPbuf, rSum, rWf, rXsltproc});
        report.sections.push_back({"Project document, " + fmt(mb, "%.0f") + " MB", rows});

        addSeries(report, "ParseAndTranslate", size, rPat);
        addSeries(report, "floor: 2 SAX parses + SAX copy", size, rPatFloor);
        addSeries(report, "SAX copy", size, rCopy);
        for (int n : {1, 1000, 10000})
            addSeries(report, "FileModificationsEx " + std::to_string(n), size, row("", mods(n), mb));
        addSeries(report, "XPath_Open", size, rOpen);
        addSeries(report, "xmllint --noout", size, rNoout);
        addSeries(report, "tree parse", size, rTree);
        addSeries(report, "TranslateBufferXML", size, rTbuf);
        addSeries(report, "parse + dump (memory)", size, rDump);
        addSeries(report, "ProjectBufferXML", size, rPbuf);
        addSeries(report, "parse + XSLT + dump (memory)", size, rXslt);
        addSeries(report, "OuvertureTraductionXML", size, rWf);
        addSeries(report, "P&T of source + 20 templates", size, rSum);
    }
    // ParseAndTranslate's memory must not grow with the document.
    {
        std::vector<double> rss;
        for (int size : o.sizes) {
            auto it = report.series["ParseAndTranslate"].find(size);
            if (it != report.series["ParseAndTranslate"].end()) rss.push_back(it->second.second);
        }
        if (rss.size() >= 2) {
            const double growth = rss.back() - rss.front();
            report.checks.push_back({"ParseAndTranslate memory growth from the smallest to the largest size", growth, 5,
                                     " MB", growth <= 5});
        }
    }

    // Decryption: the two encrypted documents, once.
    {
        const std::string e1000 = d + "/enc_1000.xml", e10 = d + "/enc_10mb.xml", out = o.scratch + "/dec.xml";
        fprintf(stderr, "== encrypted documents\n");
        Batch batch(o);
        const Measure &f1000 = batch.add("parse + 1000 decryptions", child({"decrypt", e1000, key}), false);
        const Measure &l1000 = batch.add("XPath_OpenEx, 1000 elements", child({"lib_decrypt", lib, e1000, key}), false);
        const Measure &f10 = batch.add("parse + 10 MB decryption", child({"decrypt", e10, key}), false);
        const Measure &l10 = batch.add("XPath_OpenEx, 10 MB element", child({"lib_decrypt", lib, e10, key}), false);
        const Measure &x10 =
            haveXmlsec ? batch.add("xmlsec1 --decrypt 10 MB",
                                   {"xmlsec1", "--decrypt", "--aeskey:CurrentKey", key, "--output", out, e10}, true)
                       : none;
        batch.run();
        std::vector<Row> rows;
        Row rF1000 = row("floor: parse + the 1000 decryptions (xmlsec, one pass)", f1000, fileMb(e1000));
        Row rL1000 = row("ORVANE_XPath_OpenEx, 1000 small encrypted elements", l1000, fileMb(e1000));
        judge(rL1000, rF1000.seconds, "parse + 1000 decryptions", 2.0, report, "decryption of 1000 elements / floor");
        Row rF10 = row("floor: parse (huge) + decryption of one 10 MB element", f10, fileMb(e10));
        Row rX10 = row("peer: xmlsec1 --decrypt, one 10 MB element", x10, fileMb(e10));
        if (!haveXmlsec) rX10.note = "not installed";
        Row rL10 = row("ORVANE_XPath_OpenEx, one 10 MB encrypted element", l10, fileMb(e10));
        judge(rL10, rX10.seconds, "xmlsec1 --decrypt", 1.0, report, "decryption of a 10 MB element / xmlsec1 (time)");
        if (rL10.rssMb > 0 && rX10.rssMb > 0)
            report.checks.push_back({"decryption of a 10 MB element / xmlsec1 (memory)", rL10.rssMb / rX10.rssMb, 1.0,
                                     "x", rL10.rssMb <= rX10.rssMb});
        report.checks.push_back({"a 10 MB encrypted element (cipher text above 10,000,000 bytes) decrypts",
                                 l10.ok ? 1.0 : 0.0, 1.0, "", l10.ok});
        rows.insert(rows.end(), {rF1000, rL1000, rF10, rX10, rL10});
        report.sections.push_back({"Encrypted documents", rows});
    }
    if (!missing.empty()) {
        std::string list;
        for (const std::string &m : missing) list += (list.empty() ? "" : ", ") + m;
        fprintf(stderr, "note: not installed, their rows are skipped: %s (make bench installs them as root)\n",
                list.c_str());
    }
    writeMarkdown(o, report);
    writePlot(o, report);
    fprintf(stderr, "results: %s/RESULTS.md and %s/RESULTS.png\n", o.out.c_str(), o.out.c_str());
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc >= 3 && strcmp(argv[1], "child") == 0) return bench::runChild(argc - 2, argv + 2);
    if (argc < 2 || strcmp(argv[1], "run") != 0) {
        fprintf(stderr, "usage: orvane_bench run --data DIR --install DIR --scratch DIR --out DIR [--sizes \"50 200\"] "
                        "[--reps N]\n");
        return 2;
    }
    Options o;
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    o.self = n > 0 ? std::string(self, static_cast<size_t>(n)) : argv[0];
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string flag = argv[i], value = argv[i + 1];
        if (flag == "--data") o.data = value;
        else if (flag == "--install") o.install = value;
        else if (flag == "--scratch") o.scratch = value;
        else if (flag == "--out") o.out = value;
        else if (flag == "--reps") o.reps = std::max(1, atoi(value.c_str()));
        else if (flag == "--sizes") {
            o.sizes.clear();
            std::istringstream sizes(value);
            int s;
            while (sizes >> s) o.sizes.push_back(s);
        } else {
            fprintf(stderr, "orvane_bench: unknown option %s\n", flag.c_str());
            return 2;
        }
    }
    if (o.data.empty() || o.install.empty() || o.scratch.empty() || o.out.empty() || o.sizes.empty()) {
        fprintf(stderr, "orvane_bench: --data, --install, --scratch and --out are required\n");
        return 2;
    }
    if (!fileExists(o.install + "/libOrvane_lib.so")) {
        fprintf(stderr, "orvane_bench: no libOrvane_lib.so in %s\n", o.install.c_str());
        return 1;
    }
    mkdir(o.scratch.c_str(), 0755);
    g_reps = o.reps;
    return runAll(o);
}
