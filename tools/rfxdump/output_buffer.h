// The text a writer produces, gathered in one reusable buffer and written to
// the stream in large pieces instead of one write per line.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace zazid::rfxdump {

class OutputBuffer {
public:
    explicit OutputBuffer(std::FILE *out);
    ~OutputBuffer();  // writes what is still held
    OutputBuffer(const OutputBuffer &) = delete;
    OutputBuffer &operator=(const OutputBuffer &) = delete;

    // The text not yet written; writers append to it.
    std::string &text() { return text_; }
    // Called after each complete line: writes the held text once it is large.
    void lineDone() {
        if (text_.size() >= kWriteSize) writeHeld();
    }
    // Writes and flushes everything; the system's reason when any write failed.
    std::optional<std::string> finish();

private:
    static constexpr size_t kWriteSize = 64 * 1024;

    void writeHeld();

    std::FILE *out_;
    std::string text_;
    int error_ = 0;  // errno of the first failed write
};

}  // namespace zazid::rfxdump
