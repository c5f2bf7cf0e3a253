/*
 * Writes messages and a single redrawn progress line to standard error while several threads
 * convert files. A thread names its file with fileStarted, reports phases and records, and ends
 * with fileDone; the counters and queues it touches are shared under one mutex. Messages come out
 * in file order: those of a later file are held until every earlier one is done. finish or
 * interrupted releases what is still held and ends the drawing for good.
 */
#include "tools/rfxdump/reporter.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "conversion/counted.h"
#include "conversion/utf8_text.h"

namespace zazid::rfxdump {
namespace {

// Carriage return, then the terminal sequence that erases from the cursor to the end of the line.
constexpr const char *kClearLine = "\r\033[K";
constexpr const char *kProgressPrefix = "rfxdump: ";
// At most ten updates a second.
constexpr auto kLeastRedrawInterval = std::chrono::milliseconds(100);
// The rate and the time left are shown once this much time has passed.
constexpr double kSecondsBeforeEstimates = 0.5;
constexpr size_t kDefaultTerminalWidth = 80;
constexpr double kBytesPerKilobyte = 1000;
constexpr int kSecondsPerMinute = 60;
constexpr int kPercent = 100;
// No file: a message from a thread that converts none.
constexpr size_t kNoFile = SIZE_MAX;

// The file the calling thread converts, between fileStarted and fileDone.
thread_local size_t tCurrentFile = kNoFile;

// "512 B", "12.3 KB", "4.5 MB", "1.2 GB".
std::string Bytes(double bytes) {
    static const char *const kUnits[] = {"B", "KB", "MB", "GB", "TB"};
    size_t unit = 0;
    // 12345 is divided once and gives "12.3 KB". The last unit is never left, so larger values
    // just grow in TB.
    while (bytes >= kBytesPerKilobyte && unit + 1 < std::size(kUnits)) {
        bytes /= kBytesPerKilobyte;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, kUnits[unit]);
    return text;
}

std::string Duration(double seconds) {
    // Rounded up, so time remaining never shows as 0 s: 59.2 becomes 60 and reads "1 min 0 s".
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
    : showProgress_(showProgress),
      totalFiles_(totalFiles),
      totalBytes_(totalBytes),
      names_(totalFiles),
      held_(totalFiles),
      done_(totalFiles, false) {}

std::vector<std::string> Reporter::ProgressParts(size_t filesDone, size_t totalFiles,
                                                 uint64_t records, uint64_t bytesDone,
                                                 uint64_t totalBytes, double seconds,
                                                 const std::string &current) {
    // Each later part brings its own separator, so FittedLine can drop parts from the end and
    // still leave a well-formed line.
    std::vector<std::string> parts = {std::to_string(filesDone) + " of " +
                                          Counted(totalFiles, "file", "files"),
                                      ", " + Counted(records, "record", "records")};
    if (totalBytes > 0) {
        // Without the cap, more bytes than announced would show over 100% and make the unsigned
        // totalBytes - done wrap around.
        const uint64_t done = std::min(bytesDone, totalBytes);
        parts.push_back(", " + Bytes(static_cast<double>(done)) + " of " +
                        Bytes(static_cast<double>(totalBytes)) + " (" +
                        std::to_string(done * kPercent / totalBytes) + "%)");
        // With 250 of 1000 bytes done in 2 s, the rate is 125 B/s and the remaining 750 bytes give
        // "6 s left". Requiring done > 0 keeps the rate from being a zero divisor.
        if (seconds >= kSecondsBeforeEstimates && done > 0) {
            const double rate = static_cast<double>(done) / seconds;
            parts.push_back(", " + Bytes(rate) + "/s");
            parts.push_back(", " + Duration(static_cast<double>(totalBytes - done) / rate) +
                            " left");
        }
    }
    if (!current.empty()) parts.push_back(": " + current);
    return parts;
}

std::string Reporter::ProgressText(size_t filesDone, size_t totalFiles, uint64_t records,
                                   uint64_t bytesDone, uint64_t totalBytes, double seconds,
                                   const std::string &current) {
    std::string text;
    for (const std::string &part : ProgressParts(filesDone, totalFiles, records, bytesDone,
                                                 totalBytes, seconds, current)) {
        text += part;
    }
    return text;
}

std::string Reporter::FittedLine(const std::vector<std::string> &parts, size_t width) {
    // Shorter than the width, so that the cursor stays on the line.
    const size_t room = width > 0 ? width - 1 : 0;
    std::string line = kProgressPrefix;
    for (const std::string &part : parts) {
        // Lengths are in bytes, not columns. At width 30 the room is 29: after the 9-byte prefix a
        // 12-byte part fits (21), an 11-byte one does not (32), and nothing after it is tried.
        if (line.size() + part.size() > room) break;
        line += part;
    }
    if (line.size() > std::string_view(kProgressPrefix).size() || parts.empty()) return line;
    // Not even the first part fits: cut it at a character.
    line += parts.front();
    line.resize(std::min(line.size(), room));
    while (!line.empty() && (static_cast<unsigned char>(line.back()) & 0xC0) == 0x80) line.pop_back();
    // The loop above removed trailing UTF-8 continuation bytes; the lead byte they belonged to
    // must go too, or half a character would remain.
    if (!line.empty() && static_cast<unsigned char>(line.back()) >= 0xC0) line.pop_back();
    return line;
}

void Reporter::message(const std::string &text) {
    std::lock_guard lock(mutex_);
    const size_t file = tCurrentFile;
    // While file 0 is unfinished, a message from file 2 waits in held_[2]; one from file 0, or
    // from a thread without a file, is printed at once.
    if (file != kNoFile && file < held_.size() && file > firstNotDone_) {
        held_[file].push_back(text);
        return;
    }
    print(text);
}

// Takes no lock itself: the caller must hold mutex_, as for releaseHeld, drawProgress and
// clearProgress.
void Reporter::print(const std::string &text) {
    clearProgress();
    // File names and names from the files arrive inside messages: none
    // may break the line or write to the terminal.
    std::fprintf(stderr, "rfxdump: %s\n", PrintableText(text).c_str());
    drawProgress(true);
}

void Reporter::releaseHeld() {
    while (firstNotDone_ < done_.size()) {
        // Printed before the done check, so a file that has just become the first unfinished one
        // catches up here, and its later messages go straight out in order.
        for (const std::string &text : held_[firstNotDone_]) print(text);
        held_[firstNotDone_].clear();
        if (!done_[firstNotDone_]) return;
        ++firstNotDone_;
    }
}

void Reporter::fileStarted(size_t file, const std::string &name) {
    std::lock_guard lock(mutex_);
    tCurrentFile = file;
    // Made printable once here, because drawProgress writes current_ as it is.
    current_ = PrintableText(name);
    if (file < names_.size()) names_[file] = current_;
    drawProgress(false);
}

void Reporter::filePhase(const std::string &what) {
    std::lock_guard lock(mutex_);
    if (tCurrentFile >= names_.size()) return;
    // Built from the thread's own stored name, since current_ may show another thread's file or an
    // earlier phase.
    current_ = names_[tCurrentFile] + " (" + what + ")";
    drawProgress(true);
}

void Reporter::recordsRead(uint64_t count, uint64_t bytes) {
    std::lock_guard lock(mutex_);
    records_ += count;
    // fileDone adds to the same total, so bytes reported in both calls would count twice.
    bytesDone_ += bytes;
    drawProgress(false);
}

void Reporter::fileDone(uint64_t bytes) {
    std::lock_guard lock(mutex_);
    // Must come before releaseHeld, which stops at the first file not marked done.
    if (tCurrentFile < done_.size()) done_[tCurrentFile] = true;
    tCurrentFile = kNoFile;
    releaseHeld();
    ++filesDone_;
    bytesDone_ += bytes;
    drawProgress(false);
}

void Reporter::finish() {
    std::lock_guard lock(mutex_);
    // Files that never reached fileDone would otherwise keep their messages, and those of later
    // files, held.
    std::fill(done_.begin(), done_.end(), true);
    releaseHeld();
    // Releasing messages redraws the progress line, so it is cleared only afterwards; finished_
    // then stops further drawing, while message still prints.
    clearProgress();
    finished_ = true;
}

void Reporter::interrupted(const std::string &text) {
    // Takes the lock and uses stdio, so this is for an ordinary thread, not for a signal handler.
    std::lock_guard lock(mutex_);
    std::fill(done_.begin(), done_.end(), true);  // what was held is said before the end
    releaseHeld();
    clearProgress();
    finished_ = true;
    std::fprintf(stderr, "rfxdump: %s\n", PrintableText(text).c_str());
    std::fflush(stderr);
}

void Reporter::drawProgress(bool evenIfRecent) {
    if (!showProgress_ || finished_) return;
    const Clock::time_point now = Clock::now();
    // Only a line still on screen is throttled. A skipped redraw loses nothing, as the counters
    // are already updated and the next one shows them.
    if (!evenIfRecent && progressShown_ && now - lastDrawn_ < kLeastRedrawInterval) return;
    lastDrawn_ = now;
    const double seconds = std::chrono::duration<double>(now - started_).count();
    // One line, never wrapped, so that clearing it clears all of it.
    const std::string line = FittedLine(ProgressParts(filesDone_, totalFiles_, records_,
                                                      bytesDone_, totalBytes_, seconds, current_),
                                        TerminalWidth());
    std::fprintf(stderr, "%s%s", kClearLine, line.c_str());
    std::fflush(stderr);
    progressShown_ = true;
}

void Reporter::clearProgress() {
    // Keeps the escape sequence out of standard error when no progress line has been drawn, as
    // when progress is off.
    if (!progressShown_) return;
    std::fputs(kClearLine, stderr);
    progressShown_ = false;
}

}  // namespace zazid::rfxdump
