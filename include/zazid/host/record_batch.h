// Records read in columns: up to a chosen number of records at a time, the
// values of each field in one typed buffer. A program that handles values
// column by column (a converter writing one format, an array library) then
// meets no variant per value, and the filter's record loop runs once per
// batch instead of once per record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zazid/host/damage.h"
#include "zazid/host/field_definition.h"

namespace zazid::host {

// One field's values for the rows of a batch. Which buffers hold them
// depends on the kind; `present` is kept for every kind.
//   Number   numbers (0 where no value)
//   Integer  integers (0 where no value)
//   Date     integers: the day number as stored, 1 and up (0 where no
//            value); its Julian day is the database's dateBase() plus it
//   Text     text, textEnds and textTraits: row i's text is
//            text[textEnds[i - 1], textEnds[i]), decoded to UTF-8 (the stored
//            bytes for the raw encoding); a text without value is empty.
//            textTraits[i] tells what every byte of that text is (below)
//   Other    nothing but present, which is 0 for every row
//
// The bits of textTraits, each set only when every byte of the row's text
// (as textAt gives it) has that trait, so both are set for an empty text:
//   kTextAscii  below 0x80
//   kTextPlain  a printable ASCII character, 0x20 to 0x7E, other than the
//               double quote, the comma and the backslash. Such a text needs
//               no quoting in CSV, no escape in TSV, a JSON string or a COPY
//               text, and holds no NUL and no control character.
// A plain text is ASCII too. A writer that finds kTextPlain can copy the text
// as it is without looking at its bytes; one that does not must look.
inline constexpr uint8_t kTextAscii = 1;
inline constexpr uint8_t kTextPlain = 2;

struct ColumnValues {
    FieldKind kind = FieldKind::Other;
    std::vector<uint8_t> present;  // 1 where the record has a value
    std::vector<double> numbers;
    std::vector<int32_t> integers;
    std::string text;
    std::vector<size_t> textEnds;
    std::vector<uint8_t> textTraits;  // kTextAscii and kTextPlain, per row

    std::string_view textAt(size_t row) const {
        const size_t start = row == 0 ? 0 : textEnds[row - 1];
        return std::string_view(text).substr(start, textEnds[row] - start);
    }
};

// What a row's record was and where it lies, as Record gives it.
struct RowInfo {
    uint64_t number = 0;      // in file order, counted from 1
    int64_t blockOffset = 0;  // the file position of its data block
    int64_t slotOffset = 0;   // the file position of its slot
    uint32_t position = 0;    // the position token the filter sent with the record's break
    bool aborted = false;     // the filter reported the record's offset as impossible
    bool misaligned = false;  // the values did not match the fields one to one
    size_t damagedValues = 0; // how many of its values are damaged (listed in `damaged`)
};

// A value the reading API cannot vouch for (see zazid/host/damage.h); it
// holds whatever the filter read.
struct DamagedValue {
    size_t row = 0;
    size_t field = 0;
    ValueDamage damage;
};

// A text of a row that held bytes the code page does not define, each
// decoded as U+FFFD.
struct UndefinedRowText {
    size_t row = 0;
    size_t field = 0;
    uint64_t bytes = 0;
    friend bool operator==(const UndefinedRowText &, const UndefinedRowText &) = default;
};

// The bytes of texts after which a batch ends with the row that brought
// them there, however few rows it holds: memory follows a batch's bytes, not
// its rows, where every record names the same long texts.
inline constexpr size_t kMostBatchTextBytes = size_t{4} << 20;

struct RecordBatch {
    size_t rows = 0;
    std::vector<ColumnValues> columns;  // one per field, in field order
    std::vector<RowInfo> info;          // one per row
    std::vector<DamagedValue> damaged;  // every damaged value, by row, then field
    // Every text that held bytes the code page does not define, by row, then
    // field; empty for most batches.
    std::vector<UndefinedRowText> undefinedTexts;
};

}  // namespace zazid::host
