/*
 * Text passes through buffer_ into a stdio cookie stream whose write callback, Hold, stores each
 * chunk in pieces_. release() drains that buffer, replays the pieces on the real stream in order
 * and puts a new buffer directly on it. Failures of the direct writes stay in error_ until
 * finish() returns them.
 */
#include "conversion/held_output.h"

#include <cerrno>
#include <cstring>

namespace zazid::rfxdump {

HeldOutput::HeldOutput(std::FILE *stream) : stream_(stream) {
    const cookie_io_functions_t functions{nullptr, &HeldOutput::Hold, nullptr, nullptr};
    held_ = fopencookie(this, "w", functions);
    // With no stdio buffer in between, what buffer_ hands on reaches Hold at once, and heldBytes_
    // counts it.
    if (held_ != nullptr) std::setvbuf(held_, nullptr, _IONBF, 0);
    buffer_ = std::make_unique<OutputBuffer>(held_ != nullptr ? held_ : stream);
}

HeldOutput::~HeldOutput() {
    // buffer_ refers to held_, so it goes before that stream is closed.
    buffer_.reset();
    if (held_ != nullptr) std::fclose(held_);
}

ssize_t HeldOutput::Hold(void *output, const char *bytes, size_t size) {
    auto &held = *static_cast<HeldOutput *>(output);
    held.pieces_.emplace_back(bytes, size);
    held.heldBytes_ += size;
    return static_cast<ssize_t>(size);
}

void HeldOutput::release(std::string_view first) {
    if (held_ == nullptr) {
        buffer_->append(first);
        return;
    }
    put(first);
    // Holding fails only where memory ran out.
    const bool heldWhole = buffer_->finish().ok();
    buffer_.reset();
    if ((std::fclose(held_) != 0 || !heldWhole) && error_ == 0) error_ = ENOMEM;
    held_ = nullptr;
    for (const std::string &piece : pieces_) put(piece);
    pieces_ = {};
    heldBytes_ = 0;
    buffer_ = std::make_unique<OutputBuffer>(stream_);
}

host::Result<void> HeldOutput::finish() {
    host::Result<void> flushed = buffer_->finish();
    // An earlier failure in release() outranks the result of this flush.
    if (error_ != 0) return host::Error{host::ErrorCode::CannotWrite, std::strerror(error_)};
    return flushed;
}

void HeldOutput::put(std::string_view bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size() &&
        error_ == 0) {
        // errno may be 0 after a short write; EIO then keeps the failure from passing as success.
        error_ = errno != 0 ? errno : EIO;
    }
}

}  // namespace zazid::rfxdump
