/*
 * Holds output bytes in a growable array and hands them to the stream's descriptor with write().
 * The first failure is remembered in error_ and surfaces only through finish(), so a caller has to
 * call that before destruction to learn of it.
 */
#include "tools/rfxdump/output_buffer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace zazid::rfxdump {

OutputBuffer::OutputBuffer(std::FILE *out)
    : out_(out), bytes_(new char[2 * kWriteSize]), capacity_(2 * kWriteSize) {}

OutputBuffer::~OutputBuffer() { writeHeld(); }

void OutputBuffer::grow(size_t count) {
    // Doubling keeps repeated appends cheap; a larger request wins: with 131072 bytes of capacity,
    // 131000 held and 200000 more, the result is 331000.
    const size_t capacity = std::max(2 * capacity_, size_ + count);
    std::unique_ptr<char[]> bytes(new char[capacity]);
    std::memcpy(bytes.get(), bytes_.get(), size_);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
}

// Straight to the stream's descriptor, after whatever the stream still
// holds: going through the stream would copy every byte into its buffer
// once more.
void OutputBuffer::writeHeld() {
    if (size_ == 0) return;
    const int descriptor = fileno(out_);
    if (descriptor < 0 || std::fflush(out_) != 0) {
        if (error_ == 0) error_ = errno != 0 ? errno : EIO;
        size_ = 0;
        return;
    }
    const char *at = bytes_.get();
    size_t left = size_;
    while (left > 0) {
        const ssize_t written = write(descriptor, at, left);
        // Interrupted before any byte was taken, so the same piece is tried again.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (error_ == 0) error_ = written < 0 && errno != 0 ? errno : EIO;
            break;
        }
        at += written;
        left -= static_cast<size_t>(written);
    }
    // Also after a failure: the unwritten rest is dropped, not retried by the destructor.
    size_ = 0;
}

std::optional<std::string> OutputBuffer::finish() {
    writeHeld();
    if (std::fflush(out_) != 0 && error_ == 0) error_ = errno != 0 ? errno : EIO;
    if (error_ != 0) return std::strerror(error_);
    return std::nullopt;
}

}  // namespace zazid::rfxdump
