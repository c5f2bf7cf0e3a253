// Records gathered column by column in plain C++ buffers, in the forms numpy
// and pandas hold them, so that no Python object is made per number and the
// reading can run without the GIL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zazid/host/field_definition.h"
#include "zazid/host/record_batch.h"

namespace zazid::python {

// datetime64[ns]'s "no value" (NaT).
inline constexpr int64_t kNotATime = INT64_MIN;

// One column. Which buffers are used depends on the kind:
//   number   numbers (NaN for no value)
//   integer  integers and missing
//   date     nanoseconds since 1970-01-01 (kNotATime for no value)
//   text     textBytes and textEnds (value i is bytes textEnds[i-1] to
//            textEnds[i]), missing and asciiOnly
//   other    nothing but rows: every value is missing
struct ColumnBuffer {
    host::FieldKind kind = host::FieldKind::Other;
    size_t rows = 0;
    std::vector<double> numbers;
    std::vector<int32_t> integers;
    std::vector<int64_t> nanoseconds;
    std::string textBytes;
    std::vector<uint64_t> textEnds;
    std::vector<uint8_t> missing;  // 1 where a value is missing
    // 1 where the text is known to hold bytes below 0x80 only (it becomes a
    // str without UTF-8 decoding); 0 where it may hold others.
    std::vector<uint8_t> asciiOnly;
};

// Nanoseconds since 1970-01-01 of a Julian day number, or kNotATime where
// datetime64[ns] cannot hold it.
int64_t NanosecondsSinceEpoch(int64_t julianDay);

// Where each record of a batch lies: its number in file order, the file
// positions of its data block and of its slot.
struct LocationBuffer {
    std::vector<int64_t> records;
    std::vector<int64_t> blocks;
    std::vector<int64_t> slots;
};

class ColumnBatch {
public:
    // One column per selected field index, its texts in the form the
    // record batches hold them; with withLocation, each record's location
    // too. A date column's day numbers count from dateBase, the Julian day of
    // day 0.
    ColumnBatch(const std::vector<host::FieldDefinition> &fields,
                const std::vector<size_t> &selected, bool withLocation, int32_t dateBase);

    void reserve(size_t rows);
    // Appends the selected values of row `row` of a record batch; a field
    // whose `nulled` flag is set goes in without a value.
    void appendRow(const host::RecordBatch &batch, size_t row, const std::vector<bool> &nulled);
    // Every row of a record batch that has no damaged value, column by column.
    void appendSoundBatch(const host::RecordBatch &batch);

    size_t rows() const { return rows_; }
    // The bytes of the texts appended so far.
    uint64_t textBytes() const;
    std::vector<ColumnBuffer> &columns() { return columns_; }
    bool withLocation() const { return withLocation_; }
    LocationBuffer &location() { return location_; }

private:
    void appendBatchValue(ColumnBuffer &column, const host::ColumnValues &values, size_t row);
    void appendLocation(uint64_t number, int64_t block, int64_t slot);
    void appendBatchColumn(ColumnBuffer &column, const host::ColumnValues &values, size_t rows);
    static void appendMissing(ColumnBuffer &column);

    std::vector<size_t> selected_;
    std::vector<ColumnBuffer> columns_;
    bool withLocation_ = false;
    int32_t dateBase_ = 0;  // the Julian day of day value 0
    LocationBuffer location_;
    size_t rows_ = 0;
};

}  // namespace zazid::python
