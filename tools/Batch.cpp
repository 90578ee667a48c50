/*
 * Projects the data files of a batch into their outputs by sharing the work among child processes
 * that run this same executable. Units with the same data file and language are grouped into
 * openings, which wait in a queue. A poll loop gives each worker one opening at a time through a
 * pipe, reads its results as lines of tab-separated fields and hands out the next opening when the
 * last is reported done. Units and openings are shared tables addressed by index, and the indexes
 * of openings also travel in the messages. Whatever a dead worker left unreported is counted as
 * failed before the final summary.
 */
#include "tools/Batch.h"

#include "tools/BatchSummary.h"
#include "tools/CodeScan.h"
#include "tools/Diagnosis.h"
#include "tools/Library.h"
#include "tools/Messages.h"
#include "tools/Progress.h"
#include "tools/Scratch.h"
#include "tools/Untranslated.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fnmatch.h>
#include <map>

namespace orvane::tool {
namespace {

namespace fs = std::filesystem;

// A unit as this run does it.
struct Unit : PlannedUnit {
    explicit Unit(const PlannedUnit &i_planned) : PlannedUnit(i_planned) {}
    // Settled one way or the other: reported, lost with its worker or never reached. It is tested
    // before the counters change, so that no unit is counted twice.
    bool done = false;
    // Has a meaning once done is set; a settled unit that was not written is a failed one, and its
    // error is printed at the end.
    bool written = false;
    std::string error;
    UntranslatedCodes untranslated;  // left in its output
};

// What a worker does at once: a data file opened in one language, for the
// formats of it that this run has.
struct Opening {
    std::size_t source = 0;
    std::string language;
    std::vector<std::size_t> units;  // into m_units
    // Also set when the worker dies within the opening, so that progress does not wait for it.
    bool done = false;
    UntranslatedCodes untranslated;  // left in all its outputs together
};

// A process and the batch's ends of its two pipes, with -1 for what is closed or already waited
// for. Entries stay in m_workers after the end, so its size counts every process started,
// replacements included.
struct Worker {
    pid_t pid = -1;
    int input = -1;   // the worker's standard input: units
    int output = -1;  // its standard output: results
    // Bytes received after the last line end: a read may stop in the middle of a line.
    std::string pending;
    long opening = -1;  // the opening under way
};

// The handler does no more than set this flag, of a type that a signal handler may write; the loop
// in run() acts on it.
volatile std::sig_atomic_t g_interrupted = 0;
void onInterrupt(int) { g_interrupted = 1; }

// From before the work folders are made until after they are removed,
// SIGINT and SIGTERM are noted instead of ending the process (a job engine
// that stops a shard may signal it more than once), and a worker that dies
// must not take the batch with it through a write (SIGPIPE): a batch stopped
// at any moment leaves nothing behind.
class SignalGuard {
public:
    SignalGuard() {
        struct sigaction ignore = {}, interrupt = {};
        // With SIGPIPE ignored, writing to a worker that is gone fails as an ordinary error, which
        // give() handles.
        ignore.sa_handler = SIG_IGN;
        // A caught signal goes back to its default action at exec, so a new worker starts with
        // SIGTERM able to end it, as stopWorkers() needs. The ignored SIGPIPE stays ignored there.
        interrupt.sa_handler = onInterrupt;
        sigaction(SIGPIPE, &ignore, &m_pipe);
        sigaction(SIGINT, &interrupt, &m_interrupt);
        sigaction(SIGTERM, &interrupt, &m_terminate);
    }
    ~SignalGuard() {
        sigaction(SIGPIPE, &m_pipe, nullptr);
        sigaction(SIGINT, &m_interrupt, nullptr);
        sigaction(SIGTERM, &m_terminate, nullptr);
    }
    SignalGuard(const SignalGuard &) = delete;
    SignalGuard &operator=(const SignalGuard &) = delete;

private:
    struct sigaction m_pipe = {}, m_interrupt = {}, m_terminate = {};
};

int processors() {
    cpu_set_t set;
    // The processors this process may run on come first: one that is bound to 2 of 16 gets 2. The
    // number online serves if the mask cannot be read, and the result is at least 1.
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

// Rebuilds the codes from two fields of a worker's line, a decimal count and the ids separated by
// blanks. The blank added at the end closes the last id, so "A B" gives two ids, and an empty
// field gives none.
UntranslatedCodes codesOf(const std::string &i_uses, const std::string &i_ids) {
    UntranslatedCodes codes;
    codes.uses = std::strtoul(i_uses.c_str(), nullptr, 10);
    std::string id;
    for (char c : i_ids + " ") {
        if (c != ' ') id += c;
        else if (!id.empty()) codes.ids.push_back(id), id.clear();
    }
    return codes;
}

// Serves for a single run(), because the tables and counters are only added to. It keeps
// references to the tool and the request, which have to outlive it.
class BatchRun {
public:
    BatchRun(Tool &tool, const BatchRequest &request) : m_tool(tool), m_request(request) {}
    ~BatchRun();
    int run();

private:
    bool makeOutputFolders() const;
    void groupOpenings();
    bool prepareWorkFolders(std::size_t i_workers);
    bool spawn(std::size_t i_index);
    void give(Worker &worker);
    void receive(Worker &worker, const std::string &i_line);
    Unit *unitOf(Opening &opening, const std::string &i_format);
    void ended(Worker &worker);
    void stopWorkers();
    void draw(bool i_bForce = false);
    int summarise();
    BatchSummary summary() const;
    std::size_t filesDone() const;
    bool sharded() const { return m_request.shards > 1; }

    Tool &m_tool;
    const BatchRequest &m_request;
    BatchPlan m_plan;
    std::vector<Unit> m_units;  // the plan's run
    // Complete before the first worker starts; the position of an entry is the number under which
    // a worker reports on it.
    std::vector<Opening> m_openings;
    std::size_t m_runFiles = 0;  // the data files this run opens
    // Openings not yet given to a worker, in the order of the plan.
    std::deque<std::size_t> m_waiting;
    std::vector<Worker> m_workers;
    std::string m_workRoot;
    std::vector<std::string> m_workerArguments;
    // m_outputsDone includes the failed outputs, so the number written is m_outputsDone minus
    // m_failed.
    std::size_t m_outputsDone = 0, m_failed = 0, m_openingsDone = 0;
    int m_respawns = 0;
    long long m_startedMs = 0;
    std::unique_ptr<Progress> m_progress;
    // Held until the destructor's body has stopped the workers and removed their folders.
    std::unique_ptr<SignalGuard> m_signals;
};

BatchRun::~BatchRun() {
    // Before the folders are removed, since a worker still running could go on writing into them.
    stopWorkers();
    if (!m_workRoot.empty()) {
        std::error_code ignored;
        fs::remove_all(m_workRoot, ignored);
    }
}

bool BatchRun::makeOutputFolders() const {
    for (const Unit &unit : m_units) {
        std::error_code error;
        // A folder that exists already is no error. All folders are made before any process
        // starts, so a bad output folder ends the batch at once.
        fs::create_directories(fs::path(unit.output).parent_path(), error);
        if (error) {
            printFailure({"cannot start the batch",
                          "the folder " + fs::path(unit.output).parent_path().string() + " cannot be made (" +
                              error.message() + ")",
                          "choose another -o folder", ""});
            return false;
        }
    }
    return true;
}

void BatchRun::groupOpenings() {
    // A data file is opened once per language for all the formats of it that
    // this run has: its units are neighbours, a language apart.
    std::map<std::pair<std::size_t, std::string>, std::size_t> openingOf;
    std::vector<bool> opened(m_plan.sources.size(), false);
    for (std::size_t u = 0; u < m_units.size(); ++u) {
        const Unit &unit = m_units[u];
        // Offers the number the next opening would get, which is kept only if the pair is new;
        // known.first leads to the right opening either way. Units for file 0 in de, fr and de
        // again give opening 0 with units 0 and 2, opening 1 with unit 1, and one file.
        auto known = openingOf.emplace(std::make_pair(unit.source, unit.language), m_openings.size());
        if (known.second) {
            Opening opening;
            opening.source = unit.source;
            opening.language = unit.language;
            m_waiting.push_back(m_openings.size());
            m_openings.push_back(opening);
        }
        m_openings[known.first->second].units.push_back(u);
        if (!opened[unit.source]) ++m_runFiles;
        opened[unit.source] = true;
    }
}

bool BatchRun::prepareWorkFolders(std::size_t i_workers) {
    std::string error;
    if (!makePrivateFolder("orvane-batch", m_workRoot, error)) {
        printFailure({"cannot start the batch", error, "set TMPDIR to a folder you can write to", ""});
        return false;
    }
    // A translated copy that names its DTD by a relative path finds it beside
    // itself, in the work folder: each worker's holds what the usual one does.
    std::vector<fs::path> shared;
    // Errors are passed over here: if the usual work folder cannot be read, the loop has nothing
    // to visit and no file is shared.
    std::error_code ignored;
    for (const auto &entry : fs::directory_iterator(workFolder(m_tool), ignored)) {
        const std::string file = entry.path().filename().string();
        if (entry.is_regular_file(ignored) &&
            (fnmatch("*.dtd", file.c_str(), FNM_CASEFOLD) == 0 || fnmatch("*.ent", file.c_str(), FNM_CASEFOLD) == 0 ||
             fnmatch("*.mod", file.c_str(), FNM_CASEFOLD) == 0))
            shared.push_back(entry.path());
    }
    for (std::size_t i = 0; i < i_workers; ++i) {
        // The number at the end is the one spawn() is given, so both have to build the name in the
        // same way.
        const std::string folder = m_workRoot + "/worker-" + std::to_string(i);
        if (::mkdir(folder.c_str(), 0700) != 0) {
            printFailure({"cannot start the batch", "the work folder " + folder + " cannot be made", "", ""});
            return false;
        }
        for (const fs::path &file : shared) fs::copy_file(file, folder / file.filename(), ignored);
    }
    return true;
}

// Starts one worker and appends it to m_workers, which may move the others, so no reference to a
// Worker survives this call. A failed exec is not noticed here: the child exits with 127 and its
// output simply ends.
bool BatchRun::spawn(std::size_t i_index) {
    int toWorker[2], fromWorker[2];
    // O_CLOEXEC keeps later workers from inheriting these ends. If one held a copy of another's
    // input, closing that input here would never reach its worker as the end. dup2 clears the flag
    // on the two ends the child keeps.
    if (::pipe2(toWorker, O_CLOEXEC) != 0) return false;
    if (::pipe2(fromWorker, O_CLOEXEC) != 0) {
        ::close(toWorker[0]);
        ::close(toWorker[1]);
        return false;
    }
    const std::string work = m_workRoot + "/worker-" + std::to_string(i_index);
    std::vector<char *> argv;
    // The pointers lead into m_workerArguments, which must not change until the exec.
    for (std::string &argument : m_workerArguments) argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    // Empties the stdio buffers before the process is doubled, so that the child holds no copy of
    // unwritten output.
    std::fflush(nullptr);
    // Afterwards the parent has to close the ends it gave away: while it holds the writing end of
    // the results pipe, a read would never report that the worker is gone.
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(toWorker[0], STDIN_FILENO);
        ::dup2(fromWorker[1], STDOUT_FILENO);
        ::setenv("ORVANE_WORK_DIR", work.c_str(), 1);
        // Its own private folders too go where the batch removes them.
        ::setenv("TMPDIR", work.c_str(), 1);
        // The workers translate each template once between them: their
        // translation cache lies beside their work folders, in the batch's
        // folder, unless the user named one or turned it off.
        ::setenv("ORVANE_TRANSLATION_CACHE", "1", 0);
        ::execv("/proc/self/exe", argv.data());
        // Leaves without running destructors or exit handlers, which belong to the parent.
        _exit(127);
    }
    ::close(toWorker[0]);
    ::close(fromWorker[1]);
    if (pid < 0) {
        ::close(toWorker[1]);
        ::close(fromWorker[0]);
        return false;
    }
    Worker worker;
    worker.pid = pid;
    worker.input = toWorker[1];
    worker.output = fromWorker[0];
    m_workers.push_back(worker);
    return true;
}

// Gives the worker its next opening or, with the queue empty, closes its input. It is called once
// at the start and then for each finished opening, so a slow data file holds up one worker and not
// the queue.
void BatchRun::give(Worker &worker) {
    if (worker.input < 0) return;
    if (m_waiting.empty()) {
        // No more work: the end of its input ends the worker.
        ::close(worker.input);
        worker.input = -1;
        return;
    }
    const std::size_t index = m_waiting.front();
    m_waiting.pop_front();
    const Opening &opening = m_openings[index];
    const SourceFile &source = m_plan.sources[opening.source];
    // Five fixed fields are followed by a format and an output for each unit, so an opening with
    // two formats makes nine fields.
    std::vector<std::string> fields = {"U", std::to_string(index), source.path, source.path, opening.language};
    for (std::size_t u : opening.units) {
        fields.push_back(std::to_string(m_units[u].format));
        fields.push_back(m_units[u].output);
    }
    // Noted before the write, so that ended() knows which opening was lost if the worker is
    // already gone.
    worker.opening = static_cast<long>(index);
    if (!writeFully(worker.input, joinFields(fields) + "\n")) {
        // The worker is gone; its end puts the opening back.
        ::close(worker.input);
        worker.input = -1;
    }
}

// Looks only among the units of this opening, where the format tells them apart, and returns null
// for a format that the opening does not have.
Unit *BatchRun::unitOf(Opening &opening, const std::string &i_format) {
    const int format = std::atoi(i_format.c_str());
    for (std::size_t u : opening.units)
        if (m_units[u].format == format) return &m_units[u];
    return nullptr;
}

// Takes in one line of a worker: O settles one output, C brings the untranslated codes of one
// output and D ends the opening. Lines with too few fields, another letter or a number outside the
// table are dropped without effect.
void BatchRun::receive(Worker &worker, const std::string &i_line) {
    std::vector<std::string> fields = splitFields(i_line);
    if (fields.size() < 2) return;
    const long index = std::atol(fields[1].c_str());
    if (index < 0 || static_cast<std::size_t>(index) >= m_openings.size()) return;
    Opening &opening = m_openings[static_cast<std::size_t>(index)];
    if (fields[0] == "O" && fields.size() >= 5) {
        Unit *unit = unitOf(opening, fields[2]);
        // A second report for the same output is ignored, which keeps the counters in step with
        // the units.
        if (unit == nullptr || unit->done) return;
        unit->done = true;
        unit->written = fields[3] == "1";
        unit->error = fields[4];
        ++m_outputsDone;
        if (!unit->written) ++m_failed;
    } else if (fields[0] == "C" && fields.size() >= 5) {
        if (Unit *unit = unitOf(opening, fields[2])) unit->untranslated = codesOf(fields[3], fields[4]);
    } else if (fields[0] == "D" && fields.size() >= 4) {
        opening.done = true;
        ++m_openingsDone;
        opening.untranslated = codesOf(fields[2], fields[3]);
        // Cleared before give(), which either sets the next opening or closes the input. A worker
        // that ends after that has nothing left to lose.
        worker.opening = -1;
        give(worker);
    }
}

void BatchRun::ended(Worker &worker) {
    // Tells how the process ended, for the error text below; waiting for it also keeps it from
    // remaining as a zombie.
    int status = 0;
    ::waitpid(worker.pid, &status, 0);
    worker.pid = -1;
    ::close(worker.output);
    worker.output = -1;
    if (worker.input >= 0) ::close(worker.input);
    worker.input = -1;
    // With no opening under way, all that the worker was given has been reported.
    if (worker.opening < 0) return;
    // A worker that ended within an opening: what it did not report failed with it.
    Opening &opening = m_openings[static_cast<std::size_t>(worker.opening)];
    const std::string how = WIFSIGNALED(status) ? "was ended by signal " + std::to_string(WTERMSIG(status))
                                                : "ended with the exit code " + std::to_string(WEXITSTATUS(status));
    for (std::size_t u : opening.units) {
        Unit &unit = m_units[u];
        // Outputs reported before the end keep their result: of three formats with one reported,
        // two are failed here.
        if (unit.done) continue;
        unit.done = true;
        unit.error = "cannot project " + m_plan.sources[unit.source].path + " into " + unit.output +
                     ": the worker process " + how + " while projecting it";
        ++m_outputsDone;
        ++m_failed;
    }
    // Counted as done although no D line came, so the progress can still reach its end.
    opening.done = true;
    ++m_openingsDone;
    worker.opening = -1;
}

// Ends the workers and waits for each, so none is running when it returns. After an interrupt it
// is called by run() and again by the destructor; the second call finds every pid at -1.
void BatchRun::stopWorkers() {
    for (Worker &worker : m_workers) {
        // This test is essential: kill() with -1 would signal every process the user may signal.
        if (worker.pid <= 0) continue;
        ::kill(worker.pid, SIGTERM);
        int status;
        ::waitpid(worker.pid, &status, 0);
        worker.pid = -1;
        if (worker.input >= 0) ::close(worker.input);
        if (worker.output >= 0) ::close(worker.output);
        worker.input = worker.output = -1;
    }
}

// A data file is done when none of its openings is left, so one that is opened in three languages
// counts only after the third. The files still open are subtracted from those this run has.
std::size_t BatchRun::filesDone() const {
    std::vector<bool> open(m_plan.sources.size(), false);
    for (const Opening &opening : m_openings)
        if (!opening.done) open[opening.source] = true;
    std::size_t pending = 0;
    for (bool file : open) pending += file ? 1 : 0;
    return m_runFiles - pending;
}

void BatchRun::draw(bool i_bForce) {
    if (!m_progress || !m_progress->shown()) return;
    // Measured in openings and not in outputs, so the bar moves when a data file is finished in
    // one language. With no openings the work counts as complete.
    const double fraction =
        m_openings.empty() ? 1.0 : static_cast<double>(m_openingsDone) / static_cast<double>(m_openings.size());
    m_progress->update(filesDone(), m_outputsDone, m_failed, fraction, i_bForce);
}

// Returns the planner's code if planning fails, 130 after an interrupt, and otherwise the result
// of a listing or of summarise(). The destructor cleans up on each of these ways out.
int BatchRun::run() {
    const int planned = planBatch(m_tool, m_request, m_plan);
    if (planned != kOk) return planned;
    // A listing ends here, before any folder is made or process started.
    if (m_request.listUnits) return listUnits(m_plan);
    for (const PlannedUnit &unit : m_plan.run) m_units.emplace_back(unit);
    if (!makeOutputFolders()) return kFailed;
    groupOpenings();
    m_startedMs = nowMilliseconds();
    // Made before the early return below, since summarise() reads the elapsed time from it.
    m_progress.reset(new Progress(!quietMessages(), m_runFiles, m_units.size()));
    // A shard of a batch with fewer units than shards may have nothing to do.
    if (m_openings.empty()) return summarise();

    std::size_t jobs =
        m_request.jobs > 0 ? static_cast<std::size_t>(m_request.jobs) : static_cast<std::size_t>(processors());
    // A worker without an opening would have nothing to do, so 8 jobs with 3 openings make 3
    // workers.
    if (jobs > m_openings.size()) jobs = m_openings.size();
    m_signals.reset(new SignalGuard());
    if (!prepareWorkFolders(jobs)) return kFailed;

    // The settings go to the workers as arguments because nothing in this process's memory
    // survives the exec. The first entry is only the name the worker sees; the program run is
    // /proc/self/exe.
    m_workerArguments = {"orvane", "--install", m_tool.installDir, "--quiet"};
    if (m_tool.settings.verbose) m_workerArguments.push_back("--verbose");
    if (m_tool.settings.trace) m_workerArguments.push_back("--trace");
    for (const std::string &language : m_tool.settings.languages)
        m_workerArguments.insert(m_workerArguments.end(), {"--lang", language});
    if (!m_tool.settings.codePageLanguage.empty())
        m_workerArguments.insert(m_workerArguments.end(), {"--codepage-lang", m_tool.settings.codePageLanguage});
    if (!m_tool.settings.backup.empty())
        m_workerArguments.insert(m_workerArguments.end(), {"--backup", m_tool.settings.backup});
    for (const std::string &dictionary : m_tool.settings.dictionaries)
        m_workerArguments.insert(m_workerArguments.end(), {"--dict", dictionary});
    m_workerArguments.push_back(kBatchWorkerCommand.name);
    for (const std::string &argument : openingArguments(m_request.options)) m_workerArguments.push_back(argument);
    if (m_request.expert) m_workerArguments.push_back("--expert");

    // A start that fails does not end the batch as long as one worker runs, since those that
    // started share the whole queue. Stopping at the first failure also keeps its errno for the
    // message.
    for (std::size_t i = 0; i < jobs; ++i)
        if (!spawn(i)) break;
    if (m_workers.empty()) {
        printFailure({"cannot start the batch",
                      std::string("no worker process can be started (") + std::strerror(errno) + ")", "", ""});
        return kFailed;
    }
    for (Worker &worker : m_workers) give(worker);

    while (!g_interrupted) {
        // Built anew each time, because workers end and replacements are added between two polls.
        std::vector<pollfd> watched;
        // Leads from a place in watched back to m_workers: once worker 0 has ended, the first
        // entry watched belongs to worker 1.
        std::vector<std::size_t> owners;
        for (std::size_t i = 0; i < m_workers.size(); ++i) {
            if (m_workers[i].output < 0) continue;
            watched.push_back({m_workers[i].output, POLLIN, 0});
            owners.push_back(i);
        }
        if (watched.empty()) {
            // Every worker ended; openings left (their workers died) get new ones.
            if (m_waiting.empty() || m_respawns >= static_cast<int>(jobs) * 2) break;
            // Replacements are limited to two for each job, eight for four jobs, so a batch whose
            // workers keep dying comes to an end.
            ++m_respawns;
            // Work folder 0 can be used again, as this point is reached only when no worker is
            // left.
            if (!spawn(0)) break;
            give(m_workers.back());
            continue;
        }
        // The limit of 250 milliseconds keeps the display moving while the workers are silent, and
        // lets the loop see an interrupt that arrived just before the call.
        int ready = ::poll(watched.data(), watched.size(), 250);
        if (ready < 0 && errno != EINTR) break;
        for (std::size_t i = 0; ready > 0 && i < watched.size(); ++i) {
            // poll() also reports a hang-up or an error, though only POLLIN was asked for, so the
            // end of a worker passes through here too.
            if (watched[i].revents == 0) continue;
            // The reference holds for the rest of this round, because nothing called from here
            // adds to m_workers.
            Worker &worker = m_workers[owners[i]];
            char block[4096];
            // One read for each report: it does not block, and what remains in the pipe is
            // reported again by the next poll().
            ssize_t got = ::read(worker.output, block, sizeof block);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                ended(worker);
                continue;
            }
            worker.pending.append(block, static_cast<std::size_t>(got));
            std::size_t end;
            // One block may carry several lines or only part of one. Complete lines are handled in
            // order, and the rest waits in pending for the next read.
            while ((end = worker.pending.find('\n')) != std::string::npos) {
                std::string line = worker.pending.substr(0, end);
                worker.pending.erase(0, end + 1);
                receive(worker, line);
            }
        }
        draw();
    }
    draw(true);
    // Removes the progress display before messages are printed.
    m_progress->clear();
    if (g_interrupted) {
        stopWorkers();
        fail(kFailed, "the batch was interrupted: " + std::to_string(m_outputsDone - m_failed) + " of " +
                          std::to_string(m_units.size()) + " outputs were written");
        // The shell's usual code for a program ended by SIGINT, 128 plus 2; a batch stopped by
        // SIGTERM returns it as well.
        return 130;
    }
    return summarise();
}

// Settles the units still open, prints the totals, errors and warnings, and returns the exit code.
// It serves runs without any opening as well, whose totals are all zero.
int BatchRun::summarise() {
    // Units no worker reached (every worker died) failed too.
    for (Unit &unit : m_units)
        if (!unit.done) {
            unit.done = true;
            unit.error = "cannot project " + m_plan.sources[unit.source].path + " into " + unit.output +
                         ": no worker process was left to do it";
            ++m_outputsDone;
            ++m_failed;
        }
    const double seconds = m_progress->elapsedSeconds();
    // The condition covers the line of totals alone; the errors and warnings after it are passed
    // on in either case.
    if (!quietMessages() && !m_request.json) {
        const std::size_t outputs = m_units.size();
        char scope[160] = "";
        if (sharded())
            std::snprintf(scope, sizeof scope, "shard %d/%d: %zu of the batch's %zu units; ", m_request.shard,
                          m_request.shards, outputs, m_plan.units);
        char head[640];
        std::snprintf(head, sizeof head,
                      "%zu of %zu outputs written to %s in %.1f s (%s%zu file%s, %zu language%s, "
                      "%zu format%s; %zu worker%s)",
                      outputs - m_failed, outputs, m_request.outputFolder.c_str(), seconds, scope,
                      m_plan.sources.size(), m_plan.sources.size() == 1 ? "" : "s", m_plan.languages.size(),
                      m_plan.languages.size() == 1 ? "" : "s", m_plan.formats.size(),
                      m_plan.formats.size() == 1 ? "" : "s", m_workers.size(), m_workers.size() == 1 ? "" : "s");
        // The temporary string with the number of failures lives until the end of this call, so
        // its characters can be passed directly.
        std::fprintf(stderr, "%s%s\n", head,
                     m_failed == 0 ? "" : (", " + std::to_string(m_failed) + " failed:").c_str());
    }
    for (const Unit &unit : m_units)
        if (!unit.written) fail(kFailed, unit.error);
    // Warns once for each data file and language, and not again for every format made from it.
    for (const Opening &opening : m_openings)
        if (!opening.untranslated.ids.empty())
            warn(m_plan.sources[opening.source].path + ": " +
                 describeUntranslated(opening.language, m_tool.settings.backup, opening.untranslated));
    if (m_request.json) {
        std::string error;
        // A summary that cannot be written fails the batch even if every output was made.
        if (!writeStandardOutput(summaryJson(summary()), error)) return fail(kFailed, error);
    }
    return m_failed == 0 ? kOk : kFailed;
}

BatchSummary BatchRun::summary() const {
    BatchSummary summary;
    // The units of the whole batch; the run below holds the number this shard had.
    summary.units = m_plan.units;
    for (const SourceFile &source : m_plan.sources) summary.sources.push_back(source.path);
    summary.formats = m_plan.formats;
    // Left empty if the user named no language, although the plan has languages of its own even
    // then.
    if (!m_tool.settings.languages.empty()) summary.languages = m_plan.languages;
    ShardRun run;
    run.shard = m_request.shard;
    run.shards = m_request.shards;
    run.units = m_units.size();
    run.workers = m_workers.size();
    run.startedMs = m_startedMs;
    run.milliseconds = std::llround(m_progress->elapsedSeconds() * 1000);
    summary.runs.push_back(run);
    for (const Unit &unit : m_units) {
        UnitResult result;
        // The number the plan gave the unit, not its place in m_units.
        result.unit = unit.index;
        result.source = m_plan.sources[unit.source].path;
        result.language = unit.language;
        result.format = unit.format;
        result.output = unit.output;
        result.ok = unit.written;
        result.error = unit.written ? std::string() : unit.error;
        result.untranslated = unit.untranslated;
        summary.results.push_back(result);
    }
    return summary;
}

}  // namespace

// Makes one line of the fields, with a tab between them. Backslashes, tabs and line ends within a
// field are escaped, so a path that contains a tab neither splits the field nor ends the line, and
// splitFields() gets it back unchanged.
std::string joinFields(const std::vector<std::string> &i_fields) {
    std::string line;
    for (std::size_t i = 0; i < i_fields.size(); ++i) {
        if (i > 0) line += '\t';
        for (char c : i_fields[i]) {
            if (c == '\\') line += "\\\\";
            else if (c == '\t') line += "\\t";
            else if (c == '\n') line += "\\n";
            else line += c;
        }
    }
    return line;
}

std::vector<std::string> splitFields(const std::string &i_line) {
    // There is one field from the start, so an empty line gives a single empty field, and a tab at
    // the end gives an empty last one.
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < i_line.size(); ++i) {
        char c = i_line[i];
        if (c == '\t') {
            fields.emplace_back();
        } else if (c == '\\' && i + 1 < i_line.size()) {
            // The escaped character is consumed together with its backslash. Otherwise an escaped
            // backslash followed by the letter t would be read as a tab.
            char next = i_line[++i];
            // Any other character stands for itself, which covers the doubled backslash; a single
            // one at the very end of the line is kept by the branch below.
            fields.back() += next == 't' ? '\t' : next == 'n' ? '\n' : next;
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

int runBatch(Tool &tool, const BatchRequest &request) {
    // Destroyed before the caller gets the result, so by then the workers have been stopped and
    // their folders cleared away.
    BatchRun batch(tool, request);
    return batch.run();
}

}  // namespace orvane::tool
