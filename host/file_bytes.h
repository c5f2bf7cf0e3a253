// A database file's bytes as the filter sees them, so the host's checks
// follow the filter's reads exactly: a byte outside the file reads as -1 and
// a word as the filter's word read gives it (0xFEFF wholly past the end).
// Positions are 64-bit and may be negative; nothing here overflows.
#pragma once

#include <cstdint>
#include <span>

#include "format/block_walk.h"
#include "format/byte_source.h"
#include "format/layout.h"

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

    // What the format's walks read (format/byte_source.h).
    format::BlockHeader blockHeaderAt(int64_t pos) const {
        return {byteAt(pos + layout::kBlockExponentOffset), wordAt(pos + layout::kBlockNumberOffset)};
    }
    format::FieldEntryWords fieldEntryAt(int64_t entry) const {
        return {signedWordAt(entry + layout::kEntryLengthOffset),
                signedWordAt(entry + layout::kEntryNameLengthOffset)};
    }

    // A byte known to lie in the file.
    uint8_t byteInside(int64_t pos) const { return bytes_[static_cast<size_t>(pos)]; }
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

using format::WalkEnd;

// The format's block walk over the file's bytes, with what messages about
// its end name besides.
struct BlockWalk : format::BlockWalk {
    // The last block before blockPos whose header lies in the file, or -1.
    int64_t lastBlockPos = -1;
};

// Walks from walkStart, block by block, to the first block numbered wanted,
// reading each block header as the filter's lookup does.
BlockWalk WalkToBlock(const FileBytes &file, int64_t walkStart, uint16_t wanted);

}  // namespace zazid::host
