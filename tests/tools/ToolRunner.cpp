#include "ToolRunner.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>

namespace orvane::test {
namespace {

std::string readAllFrom(int fd) {
    std::string bytes;
    char block[4096];
    while (true) {
        ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        // A pseudo-terminal ends with EIO once the child is gone.
        if (got <= 0) break;
        bytes.append(block, static_cast<std::size_t>(got));
    }
    return bytes;
}

[[noreturn]] void execCommand(const std::vector<std::string> &arguments, const RunOptions &options) {
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) _exit(126);
    for (const std::string &entry : options.environment) ::putenv(const_cast<char *>(entry.c_str()));
    if (options.fileSizeLimit >= 0) {
        struct rlimit limit = {static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char *> argv;
    std::string tool = toolPath();
    argv.push_back(&tool[0]);
    for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(tool.c_str(), argv.data());
    _exit(127);
}

int statusOf(pid_t child) {
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

CommandResult runCommand(const std::vector<std::string> &arguments, const RunOptions &options) {
    CommandResult result;
    std::fflush(nullptr);
    if (options.terminal) {
        int master = -1;
        struct winsize size = {24, 100, 0, 0};
        pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
        if (child < 0) return result;
        if (child == 0) execCommand(arguments, options);
        result.out = readAllFrom(master);
        ::close(master);
        result.exitCode = statusOf(child);
        return result;
    }
    TempDir io;
    const std::string in = io.file("in"), out = io.file("out"), err = io.file("err");
    writeFile(in, options.input);
    pid_t child = ::fork();
    if (child < 0) return result;
    if (child == 0) {
        int input = ::open(in.c_str(), O_RDONLY);
        int output = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int error = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(input, 0);
        ::dup2(output, 1);
        ::dup2(error, 2);
        execCommand(arguments, options);
    }
    result.exitCode = statusOf(child);
    result.out = readFile(out);
    result.err = readFile(err);
    return result;
}

void ToolTest::write(const std::string &name, const std::string &bytes) const {
    std::filesystem::create_directories(std::filesystem::path(file(name)).parent_path());
    writeFile(file(name), bytes);
}

std::string dictionary20(const std::string &language, const std::vector<std::pair<std::string, std::string>> &units) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xliff version=\"2.0\" "
                       "xmlns=\"urn:oasis:names:tc:xliff:document:2.0\" srcLang=\"en\" trgLang=\"" +
                       language + "\"><file id=\"f\">\n";
    for (const auto &unit : units)
        text += "<unit id=\"" + unit.first + "\"><segment><source>x</source><target>" + unit.second +
                "</target></segment></unit>\n";
    return text + "</file></xliff>\n";
}

}  // namespace orvane::test
