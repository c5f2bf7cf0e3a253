// RecordPos: the 32-bit token that names a record, with the record number
// (from 1; 0 stands before the first) in bits 0-15 and the index entry
// number (from 0) in bits 16-31, each a signed 16-bit number. Direct reads
// take a position in this order, and the position reached after each record
// (nextPos) is kept in the same order. The record loop's break carries that
// position as it stood before the record, entry e and record k - 1 for record
// k: given back to a direct read it names the record before, and (e, 0) names
// none. See docs/compatibility.md, "Record break positions".
#pragma once

#include <cstdint>

namespace zazid {

constexpr uint32_t MakeRecordPos(int16_t entry, int16_t record) {
    return static_cast<uint32_t>(static_cast<uint16_t>(entry)) << 16 |
           static_cast<uint16_t>(record);
}

// MakeRecordPos of two halves just stored into the state one by one. Built
// from them plainly, the compiler reads them back as one 32-bit word, a load
// that waits until both 16-bit stores have completed; passing the record
// half through an empty asm statement keeps the two loads apart.
inline uint32_t RecordPosOfStored(const int16_t &entry, const int16_t &record) {
    int16_t recordHalf = record;
    asm("" : "+r"(recordHalf));
    return MakeRecordPos(entry, recordHalf);
}

constexpr int16_t RecordOfPos(uint32_t position) {
    return static_cast<int16_t>(position & 0xFFFFu);
}

constexpr int16_t EntryOfPos(uint32_t position) {
    return static_cast<int16_t>(position >> 16);
}

}  // namespace zazid
