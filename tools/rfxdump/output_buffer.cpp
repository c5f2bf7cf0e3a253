#include "tools/rfxdump/output_buffer.h"

#include "tools/rfxdump/record_writer.h"

namespace zazid::rfxdump {

OutputBuffer::OutputBuffer(std::FILE *out) : out_(out) { text_.reserve(2 * kWriteSize); }

OutputBuffer::~OutputBuffer() { writeHeld(); }

void OutputBuffer::writeHeld() {
    if (text_.empty()) return;
    ok_ = WriteLine(out_, text_) && ok_;
    text_.clear();
}

bool OutputBuffer::finish() {
    writeHeld();
    return std::fflush(out_) == 0 && ok_;
}

}  // namespace zazid::rfxdump
