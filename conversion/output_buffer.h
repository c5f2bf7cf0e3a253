// The text a writer produces, gathered in one reusable buffer and written to
// the stream in large pieces instead of one write per line. Writers either
// append pieces or ask for room and write into it through a pointer, which
// costs one capacity check per value instead of one per character.
#pragma once

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "zazid/host/result.h"

namespace zazid::rfxdump {

class OutputBuffer {
public:
    explicit OutputBuffer(std::FILE *out);
    ~OutputBuffer();  // writes what is still held
    OutputBuffer(const OutputBuffer &) = delete;
    OutputBuffer &operator=(const OutputBuffer &) = delete;

    // Where the next `count` bytes go: the end of the held text, with room
    // for them. Write at most count bytes there, then call advance with the
    // end of what was written.
    char *room(size_t count) {
        if (count > capacity_ - size_) [[unlikely]] grow(count);
        return bytes_.get() + size_;
    }
    void advance(const char *end) { size_ = static_cast<size_t>(end - bytes_.get()); }

    void append(char c) {
        *room(1) = c;
        ++size_;
    }
    void append(std::string_view text) {
        char *at = room(text.size());
        if (!text.empty()) std::memcpy(at, text.data(), text.size());
        size_ += text.size();
    }

    // How many bytes are held: a writer tells by it whether it wrote anything.
    size_t held() const { return size_; }

    // Called after each complete line: writes the held text once it is large.
    void lineDone() {
        if (size_ >= kWriteSize) writeHeld();
    }
    // Writes and flushes everything; the system's reason when any write failed.
    host::Result<void> finish();

private:
    static constexpr size_t kWriteSize = 64 * 1024;

    void grow(size_t count);
    void writeHeld();

    std::FILE *out_;
    std::unique_ptr<char[]> bytes_;
    size_t size_ = 0;
    size_t capacity_ = 0;
    int error_ = 0;  // errno of the first failed write
};

}  // namespace zazid::rfxdump
