// rfxdump's messages and progress line on standard error, shared by the
// threads that convert files. The messages about each file come in the
// order of the inputs: those of a file come out as they are made while every
// earlier file is done, and are held until then otherwise.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "conversion/report_sink.h"

namespace zazid::rfxdump {

class Reporter final : public MessageSink {
public:
    // showProgress: keep a progress line on standard error (a terminal).
    // totalBytes: the inputs' sizes added up (0 when unknown).
    Reporter(bool showProgress, size_t totalFiles, uint64_t totalBytes = 0);

    // Prints "rfxdump: text" on a line of its own, the progress line
    // cleared first; from a thread between fileStarted and fileDone, a
    // message about that file, which waits for the files before it.
    void message(const std::string &text) override;
    // The calling thread converts input number `file` (of totalFiles).
    void fileStarted(size_t file, const std::string &name);
    // `bytes`: the share of the input those records stand for.
    void recordsRead(uint64_t count, uint64_t bytes = 0);
    // The calling thread's file is in a last phase of its own ("writing the
    // workbook"), which the progress line names.
    void filePhase(const std::string &what);
    // The calling thread's file is done; `bytes`: the input's bytes not yet
    // counted by recordsRead.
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
    // The same text in its parts, each after the first with its separator.
    static std::vector<std::string> ProgressParts(size_t filesDone, size_t totalFiles,
                                                  uint64_t records, uint64_t bytesDone,
                                                  uint64_t totalBytes, double seconds,
                                                  const std::string &current);
    // "rfxdump: " and as many parts, from the left, as fit in a terminal of
    // `width` columns with the cursor after them; the first part cut at a
    // character when not even it fits.
    static std::string FittedLine(const std::vector<std::string> &parts, size_t width);

private:
    using Clock = std::chrono::steady_clock;

    void drawProgress(bool evenIfRecent);  // with mutex_ held
    void clearProgress();                  // with mutex_ held
    void print(const std::string &text);   // with mutex_ held
    // Prints what the files from the first one not done on held back, as
    // far as the first that is not done either; with mutex_ held.
    void releaseHeld();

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
    std::vector<std::string> names_;              // by file, once started
    std::vector<std::vector<std::string>> held_;  // by file: messages not yet printed
    std::vector<bool> done_;                       // by file
    size_t firstNotDone_ = 0;                      // its messages are printed at once
    bool progressShown_ = false;
    bool finished_ = false;
};

}  // namespace zazid::rfxdump
