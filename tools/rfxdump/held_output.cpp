/*
 * Gathers output in a memory stream until release() writes its opening text and then the held
 * bytes to the real stream; later output goes there through a new buffer. The first error met on
 * the way is kept in error_, which finish() reports ahead of the buffer's own failure.
 */
#include "tools/rfxdump/held_output.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zazid::rfxdump {

HeldOutput::HeldOutput(std::FILE *stream)
    : stream_(stream), held_(open_memstream(&heldBytes_, &heldSize_)),
      buffer_(std::make_unique<OutputBuffer>(held_ != nullptr ? held_ : stream)) {}

HeldOutput::~HeldOutput() {
    buffer_.reset();
    if (held_ != nullptr) std::fclose(held_);
    std::free(heldBytes_);
}

long HeldOutput::heldBytes() const { return held_ != nullptr ? std::ftell(held_) : 0; }

void HeldOutput::release(std::string_view first) {
    if (held_ == nullptr) {
        buffer_->append(first);
        return;
    }
    put(first.data(), first.size());
    // The memory stream fails only where memory ran out.
    const bool heldWhole = !buffer_->finish().has_value();
    // The buffer goes before the stream it writes to. Closing that stream settles heldBytes_ and
    // heldSize_, so they are read only afterwards.
    buffer_.reset();
    if ((std::fclose(held_) != 0 || !heldWhole) && error_ == 0) error_ = ENOMEM;
    held_ = nullptr;
    put(heldBytes_, heldSize_);
    std::free(heldBytes_);
    // Null again, so that the destructor does not free the bytes twice.
    heldBytes_ = nullptr;
    buffer_ = std::make_unique<OutputBuffer>(stream_);
}

std::optional<std::string> HeldOutput::finish() {
    std::optional<std::string> failure = buffer_->finish();
    if (error_ != 0) return std::strerror(error_);
    return failure;
}

void HeldOutput::put(const char *bytes, size_t size) {
    if (size > 0 && std::fwrite(bytes, 1, size, stream_) != size && error_ == 0) {
        // A zero errno would read as success, hence EIO.
        error_ = errno != 0 ? errno : EIO;
    }
}

}  // namespace zazid::rfxdump
