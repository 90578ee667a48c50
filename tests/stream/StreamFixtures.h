// Small helpers of the streaming tests: a document written to a temporary
// folder, run through one rewrite, and its copy read back.
#pragma once

#include "support/TestSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace orvane::test {

// "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" and CR LF: the head of every copy.
inline std::string declaration(const std::string &version = "1.0") {
    return "<?xml version=\"" + version + "\" encoding=\"UTF-8\"?>\r\n";
}

// Elements nested `depth` deep.
inline std::string nested(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<e>";
    for (int i = 0; i < depth; ++i) text += "</e>";
    return text;
}

// Writes each document to the pipe for one reader at a time. The reader is
// this process, so its open descriptors show in /proc/self/fd: a document is
// written once the reader's end is open, and the next one waits until the
// reader of the previous one has closed it.
inline void feedPipe(const std::string &pipe, const std::vector<std::string> &documents) {
    auto readers = [&](int own) {
        int count = 0;
        for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            if (std::filesystem::read_symlink(entry.path(), error) != pipe) continue;
            if (entry.path().filename().string() != std::to_string(own)) ++count;
        }
        return count;
    };
    for (const std::string &document : documents) {
        int fd = open(pipe.c_str(), O_WRONLY);  // returns once a reader opens its end
        if (fd < 0) return;
        while (readers(fd) == 0) std::this_thread::yield();
        ssize_t written = write(fd, document.data(), document.size());
        (void)written;
        close(fd);
        while (readers(-1) > 0) std::this_thread::yield();
    }
}

}  // namespace orvane::test
