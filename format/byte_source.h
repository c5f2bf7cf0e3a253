// What the walks of the format read, and how: a byte source answers for a
// file position the words a walk needs, by the filter's word-read rule (a
// byte outside the file reads as -1; a word whose low byte is missing as
// 0xFFFF, whose high byte is missing as -1, kept to 16 bits, so 0xFEFF
// wholly past the end). The filter's source reads its stream, in the order
// its reads have always had; the reference host's reads the file's bytes.
//
//   struct Source {
//       BlockHeader blockHeaderAt(int64_t pos);      // exponent and number
//       FieldEntryWords fieldEntryAt(int64_t entry); // entry and name length
//       uint16_t wordAt(int64_t pos);
//   };
#pragma once

#include <concepts>
#include <cstdint>

namespace zazid::format {

// A block header as a walk reads it: the size exponent (-1 past the end)
// and the block number.
struct BlockHeader {
    int exponent = 0;
    uint16_t number = 0;
};

// The two words of a field-table entry that locate the next entry and the
// entry's type byte.
struct FieldEntryWords {
    int16_t entryLength = 0;
    int16_t nameLength = 0;
};

template <typename Source>
concept ByteSource = requires(Source &source, int64_t pos) {
    { source.blockHeaderAt(pos) } -> std::same_as<BlockHeader>;
    { source.fieldEntryAt(pos) } -> std::same_as<FieldEntryWords>;
    { source.wordAt(pos) } -> std::same_as<uint16_t>;
};

}  // namespace zazid::format
