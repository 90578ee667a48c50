// The progress bar of a batch, drawn on standard error only when it is a
// terminal: files done, outputs, failures, time elapsed and an estimate of
// the time left, redrawn in place.
#pragma once

#include <chrono>
#include <string>

namespace orvane::tool {

class Progress {
public:
    // Shown only when standard error is a terminal and i_bWanted.
    Progress(bool i_bWanted, std::size_t i_files, std::size_t i_outputs);
    ~Progress();
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    bool shown() const { return m_bShown; }
    // Redraws with the counts of now; at most ten times a second unless forced.
    void update(std::size_t i_filesDone, std::size_t i_outputsDone, std::size_t i_failed, double i_unitsFraction,
                bool i_bForce = false);
    // Clears the line, so that the summary starts on a clean one.
    void clear();
    double elapsedSeconds() const;

    // "0:12", "1:02:03"
    static std::string clock(double i_seconds);

private:
    bool m_bShown = false;
    bool m_bDrawn = false;
    std::size_t m_files = 0, m_outputs = 0;
    std::chrono::steady_clock::time_point m_start, m_lastDraw;
};

}  // namespace orvane::tool
