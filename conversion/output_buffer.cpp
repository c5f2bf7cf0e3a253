#include "conversion/output_buffer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace zazid::rfxdump {
namespace {

// The descriptor of a stream that writes a regular file, else -1: a pipe
// or a terminal keeps the stream's own writes, and a stream of no
// descriptor (one to memory) has none to take.
int RegularFileDescriptor(std::FILE *out) {
    const int descriptor = out != nullptr ? fileno(out) : -1;
    struct stat status {};
    if (descriptor < 0 || fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return -1;
    return descriptor;
}

}  // namespace

OutputBuffer::OutputBuffer(std::FILE *out)
    : out_(out), bytes_(new char[2 * kWriteSize]), capacity_(2 * kWriteSize) {}

OutputBuffer::~OutputBuffer() { writeHeld(); }

void OutputBuffer::grow(size_t count) {
    const size_t capacity = std::max(2 * capacity_, size_ + count);
    std::unique_ptr<char[]> bytes(new char[capacity]);
    std::memcpy(bytes.get(), bytes_.get(), size_);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
}

// To a regular file, whole pieces of the write size, so that every write
// but the last starts and ends where the one before left the file at a
// whole piece; the rest stays held, moved to the front. Whether the output
// is one is looked at here, the first time: an output smaller than a
// piece costs no look, and goes through the stream in one write.
void OutputBuffer::writeLarge() {
    if (descriptor_ == kNotLookedAt) descriptor_ = RegularFileDescriptor(out_);
    if (descriptor_ < 0) {
        writeHeld();
        return;
    }
    const size_t whole = size_ - size_ % kWriteSize;
    put(bytes_.get(), whole);
    size_ -= whole;
    if (size_ != 0) std::memmove(bytes_.get(), bytes_.get() + whole, size_);
}

void OutputBuffer::writeHeld() {
    if (size_ == 0) return;
    put(bytes_.get(), size_);
    size_ = 0;
}

// Straight to a regular file's descriptor, after whatever the stream
// holds, which saves copying every byte into the stream's buffer first;
// anything else through the stream.
void OutputBuffer::put(const char *bytes, size_t count) {
    if (descriptor_ < 0) {
        if (std::fwrite(bytes, 1, count, out_) != count) noteError(errno);
        return;
    }
    if (std::fflush(out_) != 0) noteError(errno);
    while (count > 0) {
        const ssize_t written = ::write(descriptor_, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            noteError(written < 0 ? errno : 0);
            return;
        }
        bytes += written;
        count -= static_cast<size_t>(written);
    }
}

void OutputBuffer::noteError(int error) {
    if (error_ == 0) error_ = error != 0 ? error : EIO;
}

host::Result<void> OutputBuffer::finish() {
    writeHeld();
    if (std::fflush(out_) != 0) noteError(errno);
    if (error_ != 0) return host::Error{host::ErrorCode::CannotWrite, std::strerror(error_)};
    return {};
}

}  // namespace zazid::rfxdump
