/*
 * Draws one status line on standard error and redraws it over itself. The constructor decides once
 * whether anything is shown and starts the clock, update() builds the whole line and sends it in
 * one write, and clear() wipes it. The destructor calls clear() too, so an early return in the
 * owner leaves no half line behind. m_bDrawn links them: it lets a first draw past the time limit
 * and makes clear() do nothing when no line stands.
 */
#include "tools/Progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

namespace orvane::tool {
namespace {

int terminalWidth() {
    struct winsize size;
    // A width of 20 columns or less, zero included, counts as unknown and gives 80.
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 20) return size.ws_col;
    return 80;
}

}  // namespace

Progress::Progress(bool i_bWanted, std::size_t i_files, std::size_t i_outputs)
    : m_bShown(i_bWanted && ::isatty(STDERR_FILENO) == 1), m_files(i_files), m_outputs(i_outputs),
      m_start(std::chrono::steady_clock::now()), m_lastDraw() {}

Progress::~Progress() { clear(); }

double Progress::elapsedSeconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

std::string Progress::clock(double i_seconds) {
    // Rounds to the nearest second before splitting, so 59.6 prints "1:00" and not "0:60".
    long total = static_cast<long>(i_seconds + 0.5);
    char text[32];
    if (total >= 3600) std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

void Progress::update(std::size_t i_filesDone, std::size_t i_outputsDone, std::size_t i_failed, double i_unitsFraction,
                      bool i_bForce) {
    if (!m_bShown) return;
    const auto now = std::chrono::steady_clock::now();
    if (!i_bForce && m_bDrawn && now - m_lastDraw < std::chrono::milliseconds(100)) return;
    m_lastDraw = now;
    // Serves the estimate as well: 30 s at a fraction of 0.25 gives 30 / 0.25 * 0.75 = 90 s, shown
    // as "~1:30 left".
    const double elapsed = elapsedSeconds();
    std::string counts = " " + std::to_string(i_filesDone) + "/" + std::to_string(m_files) + " files  " +
                         std::to_string(i_outputsDone) + "/" + std::to_string(m_outputs) + " outputs";
    if (i_failed > 0) counts += "  " + std::to_string(i_failed) + " failed";
    counts += "  " + clock(elapsed) + " elapsed";
    // The estimate comes once a part of the work is done to measure it by.
    if (i_unitsFraction > 0.0 && i_unitsFraction < 1.0)
        counts += "  ~" + clock(elapsed / i_unitsFraction * (1.0 - i_unitsFraction)) + " left";
    // The 3 is the two brackets and one spare column that keeps the line from wrapping, where "\r"
    // could no longer reach its start. 80 columns and 45 characters of counts leave a bar of 32.
    int barWidth = terminalWidth() - static_cast<int>(counts.size()) - 3;
    if (barWidth > 40) barWidth = 40;
    std::string line = "\r";
    if (barWidth >= 10) {
        // A fraction from 0 to 1 keeps filled between 0 and barWidth, so neither string length
        // below goes negative.
        int filled = static_cast<int>(i_unitsFraction * barWidth + 0.5);
        line += "[" + std::string(static_cast<std::size_t>(filled), '#') +
                std::string(static_cast<std::size_t>(barWidth - filled), '.') + "]";
    }
    // The escape erases the tail of a longer line drawn before.
    line += counts + "\x1b[K";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    m_bDrawn = true;
}

void Progress::clear() {
    if (!m_bShown || !m_bDrawn) return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    m_bDrawn = false;
}

}  // namespace orvane::tool
