// The value types a field can have, and how many bytes each takes in a
// record.
#pragma once

#include <cstdint>

namespace zazid {

enum RfxValueType : uint8_t {
    kTypeNone = 0,       // no stored value
    kTypeText = 1,       // offset of a counted text in the record's block
    kTypeNumber = 2,     // IEEE 754 double
    kTypeDate = 3,       // day number, day 1 = 1 January 1900
    kTypeInteger = 18,   // signed 16-bit
    kTypeLongText = 33,  // inline text or the number of a block holding it
};

inline constexpr int kNumberWidth = 8;
inline constexpr int kLongTextWidth = 14;
inline constexpr int kWordWidth = 2;

// Bytes a field of this type takes in a record. Every type the filter does
// not know takes a word, which is stepped over.
constexpr int StoredWidth(uint8_t type) {
    switch (type) {
    case kTypeNone: return 0;
    case kTypeNumber: return kNumberWidth;
    case kTypeLongText: return kLongTextWidth;
    default: return kWordWidth;
    }
}

// Bytes a record slot holds before its first field; the record read starts
// there and takes as many bytes as recordLen counts.
inline constexpr int kRecordPrefix = 8;

}  // namespace zazid
