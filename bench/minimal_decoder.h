// The reference point for the record loop: a deliberately minimal decoder
// that reads the same records straight from the file's bytes in memory, with
// no stream, no output routines and no copying, applying the same value rules
// as the filter (null patterns, text pieces, long texts inline or in blocks).
// What it costs is close to the least any reader of the format can pay.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "bench/value_tally.h"
#include "bench/bench_databases.h"

namespace zazid::bench {

class MinimalDecoder {
public:
    // The field types and data block positions come from the database as
    // built; the decoder itself reads only the blocks' headers and records.
    explicit MinimalDecoder(const BenchDatabase &database);

    // Every record of every data block, in chain order.
    ValueTally decodeAll() const;

private:
    void decodeRecord(uint32_t blockPos, const uint8_t *values, ValueTally &tally) const;
    void decodeText(uint32_t blockPos, uint16_t offset, ValueTally &tally) const;
    void decodeLongText(const uint8_t *descriptor, ValueTally &tally) const;
    // True when [pos, pos + size) lies in the file.
    bool inFile(uint64_t pos, uint64_t size) const {
        return pos <= bytes_.size() && size <= bytes_.size() - pos;
    }

    std::span<const uint8_t> bytes_;
    std::vector<uint8_t> types_;
    std::vector<uint32_t> blocks_;
    int recordLen_ = 0;
};

}  // namespace zazid::bench
