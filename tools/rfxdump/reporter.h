// rfxdump's messages and progress line on standard error, shared by the
// threads that convert files.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace zazid::rfxdump {

class Reporter {
public:
    // showProgress: keep a progress line on standard error (a terminal).
    // totalBytes: the inputs' sizes added up (0 when unknown).
    Reporter(bool showProgress, size_t totalFiles, uint64_t totalBytes = 0);

    // Prints "rfxdump: text" on a line of its own, the progress line
    // cleared first.
    void message(const std::string &text);
    void fileStarted(const std::string &name);
    // `bytes`: the share of the input those records stand for.
    void recordsRead(uint64_t count, uint64_t bytes = 0);
    // `bytes`: the input's bytes not yet counted by recordsRead.
    void fileDone(uint64_t bytes = 0);
    // Removes the progress line for good; later messages stand alone.
    void finish();
    // The run ends early (a signal): the progress line is removed for good
    // and "rfxdump: text" said in its place.
    void interrupted(const std::string &text);

    // The progress line's text: files done of all, records, bytes read of
    // all with the share, the rate and the time left once known, the file
    // being read.
    static std::string ProgressText(size_t filesDone, size_t totalFiles, uint64_t records,
                                    uint64_t bytesDone, uint64_t totalBytes, double seconds,
                                    const std::string &current);

private:
    using Clock = std::chrono::steady_clock;

    void drawProgress(bool evenIfRecent);  // with mutex_ held
    void clearProgress();                  // with mutex_ held

    std::mutex mutex_;
    const bool showProgress_;
    const size_t totalFiles_;
    const uint64_t totalBytes_;
    const Clock::time_point started_ = Clock::now();
    Clock::time_point lastDrawn_{};
    size_t filesDone_ = 0;
    uint64_t records_ = 0;
    uint64_t bytesDone_ = 0;
    std::string current_;
    bool progressShown_ = false;
    bool finished_ = false;
};

}  // namespace zazid::rfxdump
