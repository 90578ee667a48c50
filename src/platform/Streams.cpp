// The Windows text mode for C streams: line feeds stored as CR LF.
#include "platform/Platform.h"

#include <cstring>
#include <vector>

namespace orvane::platform {
namespace {

struct TextSink {
    std::FILE *file;
    std::vector<char> converted;
};

ssize_t textWrite(void *cookie, const char *bytes, std::size_t size) {
    auto *sink = static_cast<TextSink *>(cookie);
    sink->converted.clear();
    const char *cursor = bytes;
    const char *end = bytes + size;
    while (cursor < end) {
        const char *lineFeed =
            static_cast<const char *>(std::memchr(cursor, '\n', static_cast<std::size_t>(end - cursor)));
        const char *stop = lineFeed == nullptr ? end : lineFeed;
        sink->converted.insert(sink->converted.end(), cursor, stop);
        if (lineFeed == nullptr) break;
        sink->converted.push_back('\r');
        sink->converted.push_back('\n');
        cursor = lineFeed + 1;
    }
    if (!sink->converted.empty() &&
        std::fwrite(sink->converted.data(), 1, sink->converted.size(), sink->file) != sink->converted.size())
        return -1;
    return static_cast<ssize_t>(size);
}

int textClose(void *cookie) {
    auto *sink = static_cast<TextSink *>(cookie);
    int result = std::fclose(sink->file);
    delete sink;
    return result == 0 ? 0 : -1;
}

}  // namespace

std::FILE *openTextForWriting(const std::string &path) {
    if (path.empty()) return nullptr;
    std::FILE *file = std::fopen(path.c_str(), "wbe");
    if (file == nullptr) return nullptr;
    auto *sink = new TextSink{file, {}};
    cookie_io_functions_t functions{};
    functions.write = textWrite;
    functions.close = textClose;
    std::FILE *text = fopencookie(sink, "w", functions);
    if (text == nullptr) {
        std::fclose(file);
        delete sink;
        return nullptr;
    }
    // Large blocks: the serializers write many small pieces.
    setvbuf(text, nullptr, _IOFBF, 1 << 16);
    return text;
}

std::FILE *openBinary(const std::string &path, const char *mode) {
    if (path.empty() || mode == nullptr) return nullptr;
    return std::fopen(path.c_str(), mode);
}

}  // namespace orvane::platform
