// An output whose first bytes are known last: what is written goes to
// memory until release() puts those first bytes and then the held ones on
// the stream; from then on it goes straight to the stream.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/output_buffer.h"

namespace zazid::rfxdump {

class HeldOutput {
public:
    // Holds from the start; where no stream to memory can be made, it holds
    // nothing, and release() must come before anything is written.
    explicit HeldOutput(std::FILE *stream);
    ~HeldOutput();
    HeldOutput(const HeldOutput &) = delete;
    HeldOutput &operator=(const HeldOutput &) = delete;

    // Where the text goes now.
    OutputBuffer &buffer() { return *buffer_; }
    bool holding() const { return held_ != nullptr; }
    // How many bytes are held, less those the buffer has not handed on yet.
    size_t heldBytes() const { return heldBytes_; }

    // Puts `first`, then what was held, on the stream. Once only.
    void release(std::string_view first);
    // Writes and flushes everything; the system's reason when any write failed.
    host::Result<void> finish();

private:
    static ssize_t Hold(void *output, const char *bytes, size_t size);
    void put(std::string_view bytes);

    std::FILE *stream_;
    // An unbuffered stream whose writes append to pieces_, as the buffer
    // hands them on (in pieces of its write size).
    std::FILE *held_ = nullptr;
    std::vector<std::string> pieces_;
    size_t heldBytes_ = 0;
    std::unique_ptr<OutputBuffer> buffer_;
    int error_ = 0;  // errno of the first failed write outside buffer_
};

}  // namespace zazid::rfxdump
