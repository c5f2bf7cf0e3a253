/*
 * Gathers text in memory and passes it to a stream it never closes; the first write error is
 * remembered until finish reports it.
 */
#include "conversion/output_buffer.h"

#include <algorithm>
#include <cerrno>

namespace zazid::rfxdump {

OutputBuffer::OutputBuffer(std::FILE *out)
    : out_(out), bytes_(new char[2 * kWriteSize]), capacity_(2 * kWriteSize) {}

// The stream must still be open here, and a failure goes unreported, so call finish first.
OutputBuffer::~OutputBuffer() { writeHeld(); }

// Moves the held bytes, so pointers from an earlier room call become invalid.
void OutputBuffer::grow(size_t count) {
    const size_t capacity = std::max(2 * capacity_, size_ + count);
    std::unique_ptr<char[]> bytes(new char[capacity]);
    std::memcpy(bytes.get(), bytes_.get(), size_);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
}

void OutputBuffer::writeHeld() {
    if (size_ == 0) return;
    if (std::fwrite(bytes_.get(), 1, size_, out_) != size_ && error_ == 0) {
        error_ = errno != 0 ? errno : EIO;
    }
    // Emptied even after a failed write, so the buffer does not keep growing.
    size_ = 0;
}

host::Result<void> OutputBuffer::finish() {
    writeHeld();
    if (std::fflush(out_) != 0 && error_ == 0) error_ = errno != 0 ? errno : EIO;
    if (error_ != 0) return host::Error{host::ErrorCode::CannotWrite, std::strerror(error_)};
    return {};
}

}  // namespace zazid::rfxdump
