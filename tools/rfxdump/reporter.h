// rfxdump's messages and progress line on standard error, shared by the
// threads that convert files.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace zazid::rfxdump {

class Reporter {
public:
    // showProgress: keep a progress line on standard error (a terminal).
    Reporter(bool showProgress, size_t totalFiles)
        : showProgress_(showProgress), totalFiles_(totalFiles) {}

    // Prints "rfxdump: text" on a line of its own.
    void message(const std::string &text);
    void recordsRead(uint64_t count);
    void fileDone();
    // Removes the progress line for good; later messages stand alone.
    void finish();

private:
    void drawProgress();  // with mutex_ held
    void clearProgress(); // with mutex_ held

    std::mutex mutex_;
    const bool showProgress_;
    const size_t totalFiles_;
    size_t filesDone_ = 0;
    uint64_t records_ = 0;
    bool progressShown_ = false;
    bool finished_ = false;
};

}  // namespace zazid::rfxdump
