// RecordPos: the 32-bit token that names a record, with the record number
// (from 1; 0 stands before the first) in bits 0-15 and the index entry
// number (from 0) in bits 16-31, each a signed 16-bit number. Direct reads
// take a position in this order, and the position reached after each record
// is kept in the same order, so a token a record break carries can be given
// back to a direct read.
#pragma once

#include <cstdint>

namespace zazid {

constexpr uint32_t MakeRecordPos(int16_t entry, int16_t record) {
    return static_cast<uint32_t>(static_cast<uint16_t>(entry)) << 16 |
           static_cast<uint16_t>(record);
}

constexpr int16_t RecordOfPos(uint32_t position) {
    return static_cast<int16_t>(position & 0xFFFFu);
}

constexpr int16_t EntryOfPos(uint32_t position) {
    return static_cast<int16_t>(position >> 16);
}

}  // namespace zazid
