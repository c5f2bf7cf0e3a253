#include "tools/rfxdump/reporter.h"

#include <cstdio>

namespace zazid::rfxdump {
namespace {

constexpr const char *kClearLine = "\r\033[K";

}  // namespace

void Reporter::message(const std::string &text) {
    std::lock_guard lock(mutex_);
    clearProgress();
    std::fprintf(stderr, "rfxdump: %s\n", text.c_str());
    drawProgress();
}

void Reporter::recordsRead(uint64_t count) {
    std::lock_guard lock(mutex_);
    records_ += count;
    drawProgress();
}

void Reporter::fileDone() {
    std::lock_guard lock(mutex_);
    ++filesDone_;
    drawProgress();
}

void Reporter::finish() {
    std::lock_guard lock(mutex_);
    clearProgress();
    finished_ = true;
}

void Reporter::drawProgress() {
    if (!showProgress_ || finished_) return;
    std::fprintf(stderr, "%srfxdump: %zu of %zu files, %llu records", kClearLine, filesDone_,
                 totalFiles_, static_cast<unsigned long long>(records_));
    std::fflush(stderr);
    progressShown_ = true;
}

void Reporter::clearProgress() {
    if (!progressShown_) return;
    std::fputs(kClearLine, stderr);
    progressShown_ = false;
}

}  // namespace zazid::rfxdump
