// The millisecond tick count and the trace sink.
#include "platform/Platform.h"

#include <ctime>
#include <unistd.h>

namespace orvane::platform {

std::uint32_t tickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}

std::int64_t fileClockNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + static_cast<std::int64_t>(now.tv_nsec);
}

void writeTraceLine(const char *bytes, std::size_t length) {
    if (bytes == nullptr || length == 0) return;
    // One write per line, so that lines of several processes never interleave.
    ssize_t ignored = ::write(STDERR_FILENO, bytes, length);
    (void)ignored;
}

}  // namespace orvane::platform
