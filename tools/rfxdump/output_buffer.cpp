#include "tools/rfxdump/output_buffer.h"

#include <cerrno>
#include <cstring>

#include "tools/rfxdump/record_writer.h"

namespace zazid::rfxdump {

OutputBuffer::OutputBuffer(std::FILE *out) : out_(out) { text_.reserve(2 * kWriteSize); }

OutputBuffer::~OutputBuffer() { writeHeld(); }

void OutputBuffer::writeHeld() {
    if (text_.empty()) return;
    if (!WriteLine(out_, text_) && error_ == 0) error_ = errno != 0 ? errno : EIO;
    text_.clear();
}

std::optional<std::string> OutputBuffer::finish() {
    writeHeld();
    if (std::fflush(out_) != 0 && error_ == 0) error_ = errno != 0 ? errno : EIO;
    if (error_ != 0) return std::strerror(error_);
    return std::nullopt;
}

}  // namespace zazid::rfxdump
