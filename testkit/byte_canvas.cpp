/*
 * Bytes are collected in an array that grows on demand, with a parallel flag for each, so that a
 * written zero can be told from a gap. Soft bytes wait in a list of their own until bytes() merges
 * them, which lets a firm byte win whichever of the two came first.
 */
#include "testkit/byte_canvas.h"

#include <algorithm>
#include <stdexcept>

namespace zazid::testkit {

void ByteCanvas::growTo(int32_t offset) {
    if (offset < 0) throw std::invalid_argument("a byte would lie before the start of its block");
    const auto needed = static_cast<size_t>(offset) + 1;
    if (bytes_.size() < needed) {
        bytes_.resize(needed, 0);
        written_.resize(needed, false);
    }
}

void ByteCanvas::put(int32_t offset, uint8_t value, const std::string &what) {
    growTo(offset);
    const auto at = static_cast<size_t>(offset);
    // Writing the same value again is accepted, so two readings may share a byte they agree on.
    if (written_[at] && bytes_[at] != value) {
        throw std::invalid_argument("two readings need different bytes at block offset " +
                                    std::to_string(offset) + " (" + what + ")");
    }
    bytes_[at] = value;
    written_[at] = true;
}

void ByteCanvas::putWord(int32_t offset, uint16_t value, const std::string &what) {
    put(offset, static_cast<uint8_t>(value & 0xFF), what);
    put(offset + 1, static_cast<uint8_t>(value >> 8), what);
}

void ByteCanvas::putSoft(int32_t offset, uint8_t value) {
    if (offset < 0) return;
    soft_.push_back({offset, value});
    softExtent_ = std::max(softExtent_, static_cast<uint32_t>(offset) + 1);
}

uint32_t ByteCanvas::extent() const {
    return std::max(static_cast<uint32_t>(bytes_.size()), softExtent_);
}

std::vector<uint8_t> ByteCanvas::bytes() const {
    std::vector<uint8_t> out(extent(), 0);
    std::copy(bytes_.begin(), bytes_.end(), out.begin());
    for (const SoftByte &soft : soft_) {
        const auto at = static_cast<size_t>(soft.offset);
        // The size test comes first because a soft byte may lie past the last firm one. Of two
        // soft bytes at one offset, the later wins.
        if (at >= written_.size() || !written_[at]) out[at] = soft.value;
    }
    return out;
}

}  // namespace zazid::testkit
