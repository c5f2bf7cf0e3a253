// The typed values the reading API hands out for each field of a record.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "zazid/host/damage.h"

namespace zazid::host {

struct NullValue {
    friend bool operator==(const NullValue &, const NullValue &) = default;
};

// A text as the database stores it, and the same text decoded to UTF-8 from
// the database's code page.
struct Text {
    std::string bytes;
    std::string utf8;
    friend bool operator==(const Text &, const Text &) = default;
};

// A day of the proleptic Gregorian calendar.
struct CalendarDate {
    int64_t year = 0;
    int month = 0;  // 1 to 12
    int day = 0;    // 1 to 31
    friend bool operator==(const CalendarDate &, const CalendarDate &) = default;
};

// A text of a record holding bytes the code page does not define, each
// decoded as U+FFFD: its field and how many such bytes.
struct UndefinedText {
    size_t field = 0;
    uint64_t bytes = 0;
    friend bool operator==(const UndefinedText &, const UndefinedText &) = default;
};

// In this order: no value, text, number, date, integer.
using Value = std::variant<NullValue, Text, double, CalendarDate, int32_t>;

struct Record {
    // Where the record lies: its number in file order, counted from 1 over
    // every record the index of data blocks declares; the file position of
    // its data block; the file position of its slot in that block (before
    // the block, or before the file, when the block counts more records
    // than it holds).
    uint64_t number = 0;
    int64_t blockOffset = 0;
    int64_t slotOffset = 0;
    uint32_t position = 0;   // the position token the filter sent with the record's break
    bool aborted = false;    // the filter reported the record's offset as impossible
    bool misaligned = false; // the values did not match the fields one to one
    std::vector<Value> values;  // one per field
    // One per field: whether the value can be vouched for, and if not why.
    // A damaged value holds whatever the filter read, never the stored value.
    std::vector<ValueDamage> damage;
    // How many entries of damage are damaged; next() clears only the
    // entries of a record that had some.
    size_t damagedValues = 0;
    // The texts that held bytes the code page does not define, by field;
    // empty for most records. What a caller writes of them is what it
    // writes as U+FFFD.
    std::vector<UndefinedText> undefinedTexts;

    bool damaged() const { return damagedValues != 0; }
};

}  // namespace zazid::host
