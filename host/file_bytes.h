// A database file's bytes as the filter sees them, so the host's checks
// follow the filter's reads exactly: a byte outside the file reads as -1 and
// a word as the filter's word read gives it (0xFEFF wholly past the end).
// Positions are 64-bit and may be negative; nothing here overflows.
#pragma once

#include <cstdint>
#include <span>

#include "reflex/layout.h"

namespace zazid::host {

class FileBytes {
public:
    explicit FileBytes(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    int64_t size() const { return static_cast<int64_t>(bytes_.size()); }

    // Whether the count bytes from start all lie in the file.
    bool holds(int64_t start, int64_t count) const {
        return start >= 0 && count >= 0 && start <= size() && count <= size() - start;
    }

    // The byte at pos, 0 to 255, or -1 outside the file.
    int byteAt(int64_t pos) const {
        if (pos < 0 || pos >= size()) return kOutside;
        return bytes_[static_cast<size_t>(pos)];
    }

    // The little-endian word at pos as the filter reads it: a missing low
    // byte counts as 0xFFFF and a missing high byte as -1, kept to 16 bits.
    uint16_t wordAt(int64_t pos) const {
        int low = byteAt(pos);
        const int high = byteAt(pos + 1);
        if (low < 0) low = kMissingLowByte;
        return static_cast<uint16_t>(low + kByteValues * high);
    }
    int16_t signedWordAt(int64_t pos) const { return static_cast<int16_t>(wordAt(pos)); }

    // A word known to lie in the file.
    uint16_t wordInside(int64_t pos) const {
        const auto at = static_cast<size_t>(pos);
        return static_cast<uint16_t>(bytes_[at] | bytes_[at + 1] << 8);
    }

private:
    static constexpr int kOutside = -1;
    static constexpr int kMissingLowByte = 0xFFFF;
    static constexpr int kByteValues = 256;

    std::span<const uint8_t> bytes_;
};

// How a walk along the block chain ended, as the filter's lookup ends.
enum class WalkEnd {
    Found,         // at a block of the wanted number
    PastEnd,       // where no block number could be read any more
    NumberedNone,  // at a block numbered 0xFFFF, which the lookup takes as not found
    SizeTooLarge,  // at a block whose size exponent the filter refuses
};

struct BlockWalk {
    WalkEnd end = WalkEnd::PastEnd;
    // Where the walk ended: at the block found, at the block numbered 0xFFFF,
    // at the block whose exponent was refused, or (PastEnd) where no block
    // number could be read: the end of the blocks it stepped over.
    int64_t blockPos = 0;
    int64_t blockSize = 0;    // of the block at blockPos, as its exponent gives it
    int refusedExponent = 0;  // SizeTooLarge: the exponent met at blockPos
    // The last block before blockPos whose header lies in the file, or -1.
    int64_t lastBlockPos = -1;
};

// Walks from walkStart, block by block, to the first block numbered wanted,
// reading each block header as the filter's lookup does.
BlockWalk WalkToBlock(const FileBytes &file, int64_t walkStart, uint16_t wanted);

}  // namespace zazid::host
