/*
 * Walks the fixed-length records of a database image held in memory and adds up what they hold.
 * decodeAll goes through the block positions and finds each record slot by arithmetic.
 * decodeRecord then steps through the fields by their stored widths and hands texts to decodeText
 * and decodeLongText. All of them add to one ValueTally, and text positions read from the records
 * pass inFile before they are followed.
 */
#include "bench/minimal_decoder.h"

#include <algorithm>
#include <cstring>

#include "format/layout.h"
#include "testkit/record_writer.h"

namespace zazid::bench {
namespace {

using layout::IsNullNumber;

// Low byte first: the bytes 0x34 0x12 give 0x1234. Callers cast to int16_t where the stored value
// is signed.
uint16_t Word(const uint8_t *at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

void Count(ValueTally &tally, bool hasValue) {
    if (hasValue) {
        ++tally.values;
    } else {
        ++tally.nulls;
    }
}

}  // namespace

MinimalDecoder::MinimalDecoder(const BenchDatabase &database)
    : bytes_(database.built.bytes), types_(database.fieldTypes),
      blocks_(database.built.layout.dataBlockPos), recordLen_(database.built.layout.recordLen) {}

ValueTally MinimalDecoder::decodeAll() const {
    ValueTally tally;
    for (uint32_t blockPos : blocks_) {
        if (!inFile(blockPos, testkit::kBlockNextOffset)) continue;
        const uint8_t exponent = bytes_[blockPos + testkit::kBlockExponentOffset];
        // Bounds the shift below; a block with a larger exponent is passed over whole.
        if (exponent > layout::kMaxSizeExponent) continue;
        const uint32_t span = layout::kPageSize << exponent;
        const auto records =
            static_cast<int16_t>(Word(&bytes_[blockPos + testkit::kBlockRecCountOffset]));
        for (int r = 1; r <= records; ++r) {
            // Records lie backwards from the block's end: with a span of 1024 and records of 100
            // bytes, record 1 starts at 924 and record 2 at 824. A result below zero wraps to a
            // huge value, which inFile refuses.
            const uint64_t slot = uint64_t{blockPos} + span - uint64_t(r) * uint64_t(recordLen_);
            if (!inFile(slot, static_cast<uint64_t>(recordLen_))) continue;
            decodeRecord(blockPos, &bytes_[slot + testkit::kRecordPrefix], tally);
            ++tally.records;
        }
    }
    return tally;
}

void MinimalDecoder::decodeRecord(uint32_t blockPos, const uint8_t *values,
                                  ValueTally &tally) const {
    using namespace testkit;
    for (uint8_t type : types_) {
        switch (type) {
            case kNumber: Count(tally, !IsNullNumber(values)); break;
            case kDate:
                Count(tally, Word(values) != layout::kNullDate);
                break;
            case kInteger:
                Count(tally, static_cast<int16_t>(Word(values)) != layout::kNullInteger);
                break;
            case kText: decodeText(blockPos, Word(values), tally); break;
            case kLongText: decodeLongText(values, tally); break;
            default: Count(tally, false); break;
        }
        values += StoredWidth(type);
    }
}

void MinimalDecoder::decodeText(uint32_t blockPos, uint16_t offset, ValueTally &tally) const {
    // Counted before the position is checked, so an empty or unreachable text is still a value, of
    // no bytes.
    ++tally.values;
    if (offset <= layout::kLastEmptyTextOffset) return;
    // The offset is signed: 0xFFF0 means 16 bytes before the block.
    const int64_t at = int64_t{blockPos} + static_cast<int16_t>(offset);
    if (at < 0 || !inFile(static_cast<uint64_t>(at), 1)) return;
    const int length = bytes_[static_cast<size_t>(at)];
    if (inFile(static_cast<uint64_t>(at) + 1, static_cast<uint64_t>(length))) {
        tally.textBytes += length;
    }
}

void MinimalDecoder::decodeLongText(const uint8_t *descriptor, ValueTally &tally) const {
    ++tally.values;
    const auto block = static_cast<int16_t>(Word(descriptor));
    if (block == testkit::kInlineLongText) {
        const uint8_t *text = descriptor + layout::kInlineTextOffset;
        const void *nul = std::memchr(text, 0, layout::kInlineTextMax);
        tally.textBytes += nul ? static_cast<const uint8_t *>(nul) - text : layout::kInlineTextMax;
        return;
    }
    const uint64_t blockPos = uint64_t(uint16_t(block)) * layout::kLongTextNumberUnit;
    if (!inFile(blockPos, layout::kLongTextBytesOffset)) return;
    int left = static_cast<int16_t>(Word(&bytes_[blockPos + layout::kLongTextLengthOffset]));
    // A negative length is checked as 0 and then skips the loop.
    if (!inFile(blockPos + layout::kLongTextBytesOffset, static_cast<uint64_t>(std::max(left, 0))))
        return;
    const uint8_t *text = &bytes_[blockPos + layout::kLongTextBytesOffset];
    // Pieces of 128 bytes; a control character that ends the last one is
    // dropped.
    while (left > 0) {
        const int size = std::min(left, layout::kTextPieceSize);
        left -= size;
        // A length of 300 gives pieces of 128, 128 and 44, or 43 when the last byte is a control
        // character.
        tally.textBytes += left == 0 && text[size - 1] < layout::kFirstPrintable ? size - 1 : size;
        text += size;
    }
}

}  // namespace zazid::bench
