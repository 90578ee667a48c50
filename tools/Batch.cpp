#include "tools/Batch.h"

#include "tools/CodeScan.h"
#include "tools/Diagnosis.h"
#include "tools/Json.h"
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

#include <cerrno>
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

// The --lang of a batch run without one.
const char kNoLanguage[] = "und";

struct SourceFile {
    std::string path;  // as found
    std::string dir;   // its folder below the folder argument, empty for a file argument
    std::string stem;  // its name without the last extension
};

struct Output {
    int format = 0;
    std::string path;
    bool done = false;
    bool written = false;
    std::string error;
};

struct Unit {
    std::size_t source = 0;
    std::string language;
    std::vector<Output> outputs;
    bool done = false;
    UntranslatedCodes untranslated;
};

struct Worker {
    pid_t pid = -1;
    int input = -1;   // the worker's standard input: units
    int output = -1;  // its standard output: results
    std::string pending;
    long unit = -1;  // the unit under way
};

volatile std::sig_atomic_t g_interrupted = 0;
void onInterrupt(int) { g_interrupted = 1; }

int processors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

std::string stemOf(const std::string &i_name) {
    std::size_t dot = i_name.rfind('.');
    return dot == std::string::npos || dot == 0 ? i_name : i_name.substr(0, dot);
}

// The data files of the arguments: folders stand for their *.xml, the
// output folder left out.
bool findSources(const std::vector<std::string> &i_arguments, const std::string &i_outputFolder,
                 std::vector<SourceFile> &o_sources, Failure &o_failure) {
    std::vector<FoundFile> files;
    std::string why;
    if (!findFiles(i_arguments, {"*.xml"}, i_outputFolder, files, why)) {
        o_failure = {"cannot project the batch", why, "check the path", ""};
        return false;
    }
    for (const FoundFile &file : files)
        o_sources.push_back({file.path, file.dir, stemOf(fs::path(file.path).filename().string())});
    if (o_sources.empty()) {
        o_failure = {"nothing to project", "the folders given hold no *.xml file", "", ""};
        return false;
    }
    return true;
}

// The name of an output from the pattern; false for a placeholder it does not know.
bool expand(const std::string &i_pattern, const SourceFile &i_source, const std::string &i_language, int i_format,
            std::string &o_name, std::string &o_error) {
    o_name.clear();
    for (std::size_t i = 0; i < i_pattern.size(); ++i) {
        if (i_pattern[i] != '{') {
            o_name += i_pattern[i];
            continue;
        }
        std::size_t end = i_pattern.find('}', i);
        const std::string key = end == std::string::npos ? i_pattern.substr(i) : i_pattern.substr(i + 1, end - i - 1);
        if (key == "stem") o_name += i_source.stem;
        else if (key == "lang") o_name += i_language;
        else if (key == "format") o_name += std::to_string(i_format);
        else if (key == "dir") {
            o_name += i_source.dir;
            // "{dir}/" of a file at the top of its folder is nothing at all.
            if (i_source.dir.empty() && end + 1 < i_pattern.size() && i_pattern[end + 1] == '/') ++end;
        } else {
            o_error = "--name knows {stem}, {dir}, {lang} and {format}, not {" + key + "}";
            return false;
        }
        i = end;
    }
    return true;
}

class BatchRun {
public:
    BatchRun(Tool &tool, const BatchRequest &request) : m_tool(tool), m_request(request) {}
    ~BatchRun();
    int run();

private:
    int plan();
    bool prepareWorkFolders(std::size_t i_workers);
    bool spawn(std::size_t i_index);
    void give(Worker &worker);
    void receive(Worker &worker, const std::string &i_line);
    void ended(Worker &worker);
    void stopWorkers();
    void draw(bool i_bForce = false);
    int summarise();
    std::string json() const;
    std::size_t filesDone() const;

    Tool &m_tool;
    const BatchRequest &m_request;
    std::vector<std::string> m_languages;
    std::vector<SourceFile> m_sources;
    std::vector<Unit> m_units;
    std::deque<std::size_t> m_waiting;
    std::vector<Worker> m_workers;
    std::string m_workRoot;
    std::vector<std::string> m_workerArguments;
    std::size_t m_outputs = 0, m_outputsDone = 0, m_failed = 0, m_unitsDone = 0;
    int m_respawns = 0;
    std::unique_ptr<Progress> m_progress;
};

BatchRun::~BatchRun() {
    stopWorkers();
    if (!m_workRoot.empty()) {
        std::error_code ignored;
        fs::remove_all(m_workRoot, ignored);
    }
}

int BatchRun::plan() {
    Failure failure;
    if (!findSources(m_request.sources, m_request.outputFolder, m_sources, failure)) return printFailure(failure);
    m_languages = m_tool.settings.languages;
    if (m_languages.empty()) m_languages.push_back(std::string());
    // Every output named before anything runs: two that would land on one
    // file, or on a data file, stop the batch before it begins.
    std::map<std::string, std::string> owners;
    for (const SourceFile &source : m_sources) {
        std::error_code ignored;
        owners[fs::weakly_canonical(source.path, ignored).string()] = "the data file " + source.path;
    }
    for (std::size_t s = 0; s < m_sources.size(); ++s) {
        for (const std::string &language : m_languages) {
            Unit unit;
            unit.source = s;
            unit.language = language;
            for (int format : m_request.formats) {
                std::string name, error;
                if (!expand(m_request.pattern, m_sources[s], language.empty() ? kNoLanguage : language, format, name,
                            error))
                    return usageError(kProjectCommand, error);
                Output output;
                output.format = format;
                output.path = (fs::path(m_request.outputFolder) / name).lexically_normal().string();
                std::error_code ignored;
                const std::string key = fs::weakly_canonical(output.path, ignored).string();
                const std::string owner = m_sources[s].path + " (" + (language.empty() ? kNoLanguage : language) +
                                          ", format " + std::to_string(format) + ")";
                auto known = owners.find(key);
                if (known != owners.end())
                    return printFailure({"cannot start the batch",
                                         known->second + " and " + owner + " would both be written to " + output.path,
                                         "put {dir} in --name, or give --name a pattern that tells them apart", ""});
                owners[key] = owner;
                unit.outputs.push_back(output);
                ++m_outputs;
            }
            m_waiting.push_back(m_units.size());
            m_units.push_back(unit);
        }
    }
    for (const Unit &unit : m_units)
        for (const Output &output : unit.outputs) {
            std::error_code error;
            fs::create_directories(fs::path(output.path).parent_path(), error);
            if (error)
                return printFailure({"cannot start the batch",
                                     "the folder " + fs::path(output.path).parent_path().string() +
                                         " cannot be made (" + error.message() + ")",
                                     "choose another -o folder", ""});
        }
    return kOk;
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
    std::error_code ignored;
    for (const auto &entry : fs::directory_iterator(workFolder(m_tool), ignored)) {
        const std::string file = entry.path().filename().string();
        if (entry.is_regular_file(ignored) &&
            (fnmatch("*.dtd", file.c_str(), FNM_CASEFOLD) == 0 || fnmatch("*.ent", file.c_str(), FNM_CASEFOLD) == 0 ||
             fnmatch("*.mod", file.c_str(), FNM_CASEFOLD) == 0))
            shared.push_back(entry.path());
    }
    for (std::size_t i = 0; i < i_workers; ++i) {
        const std::string folder = m_workRoot + "/worker-" + std::to_string(i);
        if (::mkdir(folder.c_str(), 0700) != 0) {
            printFailure({"cannot start the batch", "the work folder " + folder + " cannot be made", "", ""});
            return false;
        }
        for (const fs::path &file : shared) fs::copy_file(file, folder / file.filename(), ignored);
    }
    return true;
}

bool BatchRun::spawn(std::size_t i_index) {
    int toWorker[2], fromWorker[2];
    if (::pipe2(toWorker, O_CLOEXEC) != 0) return false;
    if (::pipe2(fromWorker, O_CLOEXEC) != 0) {
        ::close(toWorker[0]);
        ::close(toWorker[1]);
        return false;
    }
    const std::string work = m_workRoot + "/worker-" + std::to_string(i_index);
    std::vector<char *> argv;
    for (std::string &argument : m_workerArguments) argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(toWorker[0], STDIN_FILENO);
        ::dup2(fromWorker[1], STDOUT_FILENO);
        ::setenv("ORVANE_WORK_DIR", work.c_str(), 1);
        // Its own private folders too go where the batch removes them.
        ::setenv("TMPDIR", work.c_str(), 1);
        ::execv("/proc/self/exe", argv.data());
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
    const Unit &unit = m_units[index];
    const SourceFile &source = m_sources[unit.source];
    std::vector<std::string> fields = {"U", std::to_string(index), source.path, source.path, unit.language};
    for (const Output &output : unit.outputs) {
        fields.push_back(std::to_string(output.format));
        fields.push_back(output.path);
    }
    worker.unit = static_cast<long>(index);
    if (!writeFully(worker.input, joinFields(fields) + "\n")) {
        // The worker is gone; its end puts the unit back.
        ::close(worker.input);
        worker.input = -1;
    }
}

void BatchRun::receive(Worker &worker, const std::string &i_line) {
    std::vector<std::string> fields = splitFields(i_line);
    if (fields.size() < 2) return;
    const long index = std::atol(fields[1].c_str());
    if (index < 0 || static_cast<std::size_t>(index) >= m_units.size()) return;
    Unit &unit = m_units[static_cast<std::size_t>(index)];
    if (fields[0] == "O" && fields.size() >= 5) {
        const int format = std::atoi(fields[2].c_str());
        for (Output &output : unit.outputs) {
            if (output.format != format || output.done) continue;
            output.done = true;
            output.written = fields[3] == "1";
            output.error = fields[4];
            ++m_outputsDone;
            if (!output.written) ++m_failed;
            break;
        }
    } else if (fields[0] == "D" && fields.size() >= 4) {
        unit.done = true;
        ++m_unitsDone;
        unit.untranslated.uses = std::strtoul(fields[2].c_str(), nullptr, 10);
        std::string id;
        for (char c : fields[3] + " ") {
            if (c != ' ') id += c;
            else if (!id.empty()) unit.untranslated.ids.push_back(id), id.clear();
        }
        worker.unit = -1;
        give(worker);
    }
}

void BatchRun::ended(Worker &worker) {
    int status = 0;
    ::waitpid(worker.pid, &status, 0);
    worker.pid = -1;
    ::close(worker.output);
    worker.output = -1;
    if (worker.input >= 0) ::close(worker.input);
    worker.input = -1;
    if (worker.unit < 0) return;
    // A worker that ended within a unit: what it did not report failed with it.
    Unit &unit = m_units[static_cast<std::size_t>(worker.unit)];
    const std::string how = WIFSIGNALED(status) ? "was ended by signal " + std::to_string(WTERMSIG(status))
                                                : "ended with the exit code " + std::to_string(WEXITSTATUS(status));
    for (Output &output : unit.outputs) {
        if (output.done) continue;
        output.done = true;
        output.error = "cannot project " + m_sources[unit.source].path + " into " + output.path +
                       ": the worker process " + how + " while projecting it";
        ++m_outputsDone;
        ++m_failed;
    }
    unit.done = true;
    ++m_unitsDone;
    worker.unit = -1;
}

void BatchRun::stopWorkers() {
    for (Worker &worker : m_workers) {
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

std::size_t BatchRun::filesDone() const {
    std::vector<bool> open(m_sources.size(), false);
    for (const Unit &unit : m_units)
        if (!unit.done) open[unit.source] = true;
    std::size_t done = 0;
    for (bool pending : open) done += pending ? 0 : 1;
    return done;
}

void BatchRun::draw(bool i_bForce) {
    if (!m_progress || !m_progress->shown()) return;
    const double fraction = m_units.empty() ? 1.0 : static_cast<double>(m_unitsDone) / m_units.size();
    m_progress->update(filesDone(), m_outputsDone, m_failed, fraction, i_bForce);
}

int BatchRun::run() {
    int planned = plan();
    if (planned != kOk) return planned;
    std::size_t jobs =
        m_request.jobs > 0 ? static_cast<std::size_t>(m_request.jobs) : static_cast<std::size_t>(processors());
    if (jobs > m_units.size()) jobs = m_units.size();
    if (!prepareWorkFolders(jobs)) return kFailed;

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

    // A worker that dies must not take the batch with it through a write.
    struct sigaction ignore = {}, interrupt = {}, previousPipe, previousInt, previousTerm;
    ignore.sa_handler = SIG_IGN;
    interrupt.sa_handler = onInterrupt;
    sigaction(SIGPIPE, &ignore, &previousPipe);
    sigaction(SIGINT, &interrupt, &previousInt);
    sigaction(SIGTERM, &interrupt, &previousTerm);

    m_progress.reset(new Progress(!quietMessages(), m_sources.size(), m_outputs));
    for (std::size_t i = 0; i < jobs; ++i)
        if (!spawn(i)) break;
    if (m_workers.empty()) {
        printFailure({"cannot start the batch",
                      std::string("no worker process can be started (") + std::strerror(errno) + ")", "", ""});
        return kFailed;
    }
    for (Worker &worker : m_workers) give(worker);

    while (!g_interrupted) {
        std::vector<pollfd> watched;
        std::vector<std::size_t> owners;
        for (std::size_t i = 0; i < m_workers.size(); ++i) {
            if (m_workers[i].output < 0) continue;
            watched.push_back({m_workers[i].output, POLLIN, 0});
            owners.push_back(i);
        }
        if (watched.empty()) {
            // Every worker ended; units left (their workers died) get new ones.
            if (m_waiting.empty() || m_respawns >= static_cast<int>(jobs) * 2) break;
            ++m_respawns;
            if (!spawn(0)) break;
            give(m_workers.back());
            continue;
        }
        int ready = ::poll(watched.data(), watched.size(), 250);
        if (ready < 0 && errno != EINTR) break;
        for (std::size_t i = 0; ready > 0 && i < watched.size(); ++i) {
            if (watched[i].revents == 0) continue;
            Worker &worker = m_workers[owners[i]];
            char block[4096];
            ssize_t got = ::read(worker.output, block, sizeof block);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                ended(worker);
                continue;
            }
            worker.pending.append(block, static_cast<std::size_t>(got));
            std::size_t end;
            while ((end = worker.pending.find('\n')) != std::string::npos) {
                std::string line = worker.pending.substr(0, end);
                worker.pending.erase(0, end + 1);
                receive(worker, line);
            }
        }
        draw();
    }
    draw(true);
    m_progress->clear();
    sigaction(SIGPIPE, &previousPipe, nullptr);
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
    if (g_interrupted) {
        stopWorkers();
        fail(kFailed, "the batch was interrupted: " + std::to_string(m_outputsDone - m_failed) + " of " +
                          std::to_string(m_outputs) + " outputs were written");
        return 130;
    }
    return summarise();
}

int BatchRun::summarise() {
    // Units no worker reached (every worker died) failed too.
    for (Unit &unit : m_units)
        for (Output &output : unit.outputs)
            if (!output.done) {
                output.done = true;
                output.error = "cannot project " + m_sources[unit.source].path + " into " + output.path +
                               ": no worker process was left to do it";
                ++m_outputsDone;
                ++m_failed;
            }
    const double seconds = m_progress->elapsedSeconds();
    if (!quietMessages() && !m_request.json) {
        char head[512];
        std::snprintf(head, sizeof head,
                      "%zu of %zu outputs written to %s in %.1f s (%zu file%s, %zu language%s, "
                      "%zu format%s; %zu worker%s)",
                      m_outputs - m_failed, m_outputs, m_request.outputFolder.c_str(), seconds, m_sources.size(),
                      m_sources.size() == 1 ? "" : "s", m_languages.size(), m_languages.size() == 1 ? "" : "s",
                      m_request.formats.size(), m_request.formats.size() == 1 ? "" : "s", m_workers.size(),
                      m_workers.size() == 1 ? "" : "s");
        std::fprintf(stderr, "%s%s\n", head,
                     m_failed == 0 ? "" : (", " + std::to_string(m_failed) + " failed:").c_str());
    }
    for (const Unit &unit : m_units)
        for (const Output &output : unit.outputs)
            if (!output.written) fail(kFailed, output.error);
    for (const Unit &unit : m_units)
        if (!unit.untranslated.ids.empty())
            warn(m_sources[unit.source].path + ": " +
                 describeUntranslated(unit.language, m_tool.settings.backup, unit.untranslated));
    if (m_request.json) {
        std::string error;
        if (!writeStandardOutput(json(), error)) return fail(kFailed, error);
    }
    return m_failed == 0 ? kOk : kFailed;
}

std::string BatchRun::json() const {
    std::string text = "{\"outputs\":" + std::to_string(m_outputs) +
                       ",\"written\":" + std::to_string(m_outputs - m_failed) +
                       ",\"failed\":" + std::to_string(m_failed) + ",\"files\":" + std::to_string(m_sources.size()) +
                       ",\"languages\":" + jsonStrings(m_tool.settings.languages) + ",\"formats\":[";
    for (std::size_t i = 0; i < m_request.formats.size(); ++i)
        text += (i == 0 ? "" : ",") + std::to_string(m_request.formats[i]);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", m_progress->elapsedSeconds());
    text += "],\"workers\":" + std::to_string(m_workers.size()) + ",\"seconds\":" + seconds + ",\"results\":[";
    bool first = true;
    for (const Unit &unit : m_units)
        for (const Output &output : unit.outputs) {
            text += std::string(first ? "" : ",") + "{\"source\":" + jsonString(m_sources[unit.source].path) +
                    ",\"language\":" + jsonString(unit.language) + ",\"format\":" + std::to_string(output.format) +
                    ",\"output\":" + jsonString(output.path) + ",\"ok\":" + (output.written ? "true" : "false");
            if (!output.written) text += ",\"error\":" + jsonString(output.error);
            text += "}";
            first = false;
        }
    text += "],\"untranslated\":[";
    first = true;
    for (const Unit &unit : m_units) {
        if (unit.untranslated.ids.empty()) continue;
        text += std::string(first ? "" : ",") + "{\"source\":" + jsonString(m_sources[unit.source].path) +
                ",\"language\":" + jsonString(unit.language) + ",\"codes\":" + jsonStrings(unit.untranslated.ids) +
                ",\"uses\":" + std::to_string(unit.untranslated.uses) + "}";
        first = false;
    }
    return text + "]}\n";
}

}  // namespace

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
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < i_line.size(); ++i) {
        char c = i_line[i];
        if (c == '\t') {
            fields.emplace_back();
        } else if (c == '\\' && i + 1 < i_line.size()) {
            char next = i_line[++i];
            fields.back() += next == 't' ? '\t' : next == 'n' ? '\n' : next;
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

int runBatch(Tool &tool, const BatchRequest &request) {
    BatchRun batch(tool, request);
    return batch.run();
}

}  // namespace orvane::tool
