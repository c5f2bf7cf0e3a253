#include "tools/rfxdump/reporter.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/rfxdump/utf8_text.h"

namespace zazid::rfxdump {
namespace {

constexpr const char *kClearLine = "\r\033[K";
// At most ten updates a second.
constexpr auto kLeastRedrawInterval = std::chrono::milliseconds(100);
// The rate and the time left are shown once this much time has passed.
constexpr double kSecondsBeforeEstimates = 0.5;
constexpr size_t kDefaultTerminalWidth = 80;
constexpr double kBytesPerKilobyte = 1000;
constexpr int kSecondsPerMinute = 60;
constexpr int kPercent = 100;

std::string Counted(uint64_t count, const char *one, const char *many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "512 B", "12.3 KB", "4.5 MB", "1.2 GB".
std::string Bytes(double bytes) {
    static const char *const kUnits[] = {"B", "KB", "MB", "GB", "TB"};
    size_t unit = 0;
    while (bytes >= kBytesPerKilobyte && unit + 1 < std::size(kUnits)) {
        bytes /= kBytesPerKilobyte;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, kUnits[unit]);
    return text;
}

std::string Duration(double seconds) {
    const auto whole = static_cast<long long>(std::ceil(seconds));
    if (whole < kSecondsPerMinute) return std::to_string(whole) + " s";
    return std::to_string(whole / kSecondsPerMinute) + " min " +
           std::to_string(whole % kSecondsPerMinute) + " s";
}

size_t TerminalWidth() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return kDefaultTerminalWidth;
}

}  // namespace

Reporter::Reporter(bool showProgress, size_t totalFiles, uint64_t totalBytes)
    : showProgress_(showProgress), totalFiles_(totalFiles), totalBytes_(totalBytes) {}

std::string Reporter::ProgressText(size_t filesDone, size_t totalFiles, uint64_t records,
                                   uint64_t bytesDone, uint64_t totalBytes, double seconds,
                                   const std::string &current) {
    std::string text = std::to_string(filesDone) + " of " +
                       Counted(totalFiles, "file", "files") + ", " +
                       Counted(records, "record", "records");
    if (totalBytes > 0) {
        const uint64_t done = std::min(bytesDone, totalBytes);
        text += ", " + Bytes(static_cast<double>(done)) + " of " +
                Bytes(static_cast<double>(totalBytes)) + " (" +
                std::to_string(done * kPercent / totalBytes) + "%)";
        if (seconds >= kSecondsBeforeEstimates && done > 0) {
            const double rate = static_cast<double>(done) / seconds;
            text += ", " + Bytes(rate) + "/s, " +
                    Duration(static_cast<double>(totalBytes - done) / rate) + " left";
        }
    }
    if (!current.empty()) text += ": " + current;
    return text;
}

void Reporter::message(const std::string &text) {
    std::lock_guard lock(mutex_);
    clearProgress();
    // File names and names from the files arrive inside messages: none
    // may break the line or write to the terminal.
    std::fprintf(stderr, "rfxdump: %s\n", PrintableText(text).c_str());
    drawProgress(true);
}

void Reporter::fileStarted(const std::string &name) {
    std::lock_guard lock(mutex_);
    current_ = PrintableText(name);
    drawProgress(false);
}

void Reporter::recordsRead(uint64_t count, uint64_t bytes) {
    std::lock_guard lock(mutex_);
    records_ += count;
    bytesDone_ += bytes;
    drawProgress(false);
}

void Reporter::fileDone(uint64_t bytes) {
    std::lock_guard lock(mutex_);
    ++filesDone_;
    bytesDone_ += bytes;
    drawProgress(false);
}

void Reporter::finish() {
    std::lock_guard lock(mutex_);
    clearProgress();
    finished_ = true;
}

void Reporter::drawProgress(bool evenIfRecent) {
    if (!showProgress_ || finished_) return;
    const Clock::time_point now = Clock::now();
    if (!evenIfRecent && progressShown_ && now - lastDrawn_ < kLeastRedrawInterval) return;
    lastDrawn_ = now;
    const double seconds = std::chrono::duration<double>(now - started_).count();
    std::string line = "rfxdump: " + ProgressText(filesDone_, totalFiles_, records_, bytesDone_,
                                                  totalBytes_, seconds, current_);
    // One line, never wrapped, so that clearing it clears all of it.
    const size_t width = TerminalWidth();
    if (line.size() >= width) {
        line.resize(width - 1);
        while (!line.empty() && (static_cast<unsigned char>(line.back()) & 0xC0) == 0x80) line.pop_back();
        if (!line.empty() && static_cast<unsigned char>(line.back()) >= 0xC0) line.pop_back();
    }
    std::fprintf(stderr, "%s%s", kClearLine, line.c_str());
    std::fflush(stderr);
    progressShown_ = true;
}

void Reporter::clearProgress() {
    if (!progressShown_) return;
    std::fputs(kClearLine, stderr);
    progressShown_ = false;
}

}  // namespace zazid::rfxdump
