/*
 * Gathers rows of host record batches into one growing buffer set per selected field, so that
 * entry i of a column's buffers belongs to row i. Rows arrive by two paths that may be mixed on
 * one object: appendRow takes a single row and can blank chosen fields, while appendSoundBatch
 * takes a whole batch a column at a time and has no such choice. Both keep the per-column row
 * counts, the locations and the total row count in step. Dates are converted on the way in, and a
 * day out of range becomes kNotATime instead of failing.
 */
#include "python/src/column_batch.h"

#include <limits>

namespace zazid::python {
namespace {

constexpr int64_t kNanosecondsPerDay = 86'400'000'000'000;
// The furthest day from 1970-01-01 whose nanoseconds fit in int64.
constexpr int64_t kFurthestDay = std::numeric_limits<int64_t>::max() / kNanosecondsPerDay;

// The Julian day number of 1970-01-01.
constexpr int64_t kEpochJulianDay = 2'440'588;

// The range is checked before multiplying, because signed overflow is undefined. The limit works
// out as 106751: that day gives 9223286400000000000, while 106752 gives kNotATime. The lower limit
// is its mirror image, so a real day never produces INT64_MIN, the value that means no date.
int64_t DaysToNanoseconds(int64_t days) {
    if (days > kFurthestDay || days < -kFurthestDay) return kNotATime;
    return days * kNanosecondsPerDay;
}

}  // namespace

// Julian day 2440589 is one day after the epoch and gives 86400000000000. Julian day 0 lies
// 2440588 days before it, far out of range, and gives kNotATime.
int64_t NanosecondsSinceEpoch(int64_t julianDay) {
    return DaysToNanoseconds(julianDay - kEpochJulianDay);
}

// columns_ runs parallel to selected_, not to fields: selecting fields 4 and 1 makes column 0 from
// field 4 and column 1 from field 1. An index past the end of fields throws std::out_of_range from
// at().
ColumnBatch::ColumnBatch(const std::vector<host::FieldDefinition> &fields,
                         const std::vector<size_t> &selected, bool withLocation, int32_t dateBase)
    : selected_(selected), withLocation_(withLocation), dateBase_(dateBase) {
    columns_.resize(selected.size());
    for (size_t i = 0; i < selected.size(); ++i) columns_[i].kind = fields.at(selected[i]).kind;
}

// Here rows is the total capacity wanted, not an addition to what is already held. Text bytes get
// no reservation, since their length does not follow from the row count.
void ColumnBatch::reserve(size_t rows) {
    if (withLocation_) {
        location_.records.reserve(rows);
        location_.blocks.reserve(rows);
        location_.slots.reserve(rows);
    }
    for (ColumnBuffer &column : columns_) {
        switch (column.kind) {
            case host::FieldKind::Number:
                column.numbers.reserve(rows);
                break;
            case host::FieldKind::Integer:
                column.integers.reserve(rows);
                column.missing.reserve(rows);
                break;
            case host::FieldKind::Date:
                column.nanoseconds.reserve(rows);
                break;
            case host::FieldKind::Text:
                column.textEnds.reserve(rows);
                column.missing.reserve(rows);
                column.asciiOnly.reserve(rows);
                break;
            case host::FieldKind::Other:
                break;
        }
    }
}

// Adds one row to each selected column, then its location, then the total. The row must exist in
// the batch.
void ColumnBatch::appendRow(const host::RecordBatch &batch, size_t row,
                            const std::vector<bool> &nulled) {
    for (size_t i = 0; i < selected_.size(); ++i) {
        const size_t field = selected_[i];
        ColumnBuffer &column = columns_[i];
        const host::ColumnValues &values = batch.columns[field];
        // The nulled flags are indexed by field, not by position in the selection. The size test
        // lets a sound record pass an empty vector, which nulls nothing.
        if ((field < nulled.size() && nulled[field]) || values.present[row] == 0) {
            appendMissing(column);
        } else {
            appendBatchValue(column, values, row);
        }
        // Counted here and not in the append helpers, so that a column of kind Other, which stores
        // nothing, still knows its length.
        ++column.rows;
    }
    const host::RowInfo &info = batch.info[row];
    appendLocation(info.number, info.blockOffset, info.slotOffset);
    ++rows_;
}

// Looks at the present flags but takes no nulled flags, so a damaged value in the batch would be
// stored as if it were good. The caller must send batches with damage through appendRow.
void ColumnBatch::appendSoundBatch(const host::RecordBatch &batch) {
    for (size_t i = 0; i < selected_.size(); ++i) {
        appendBatchColumn(columns_[i], batch.columns[selected_[i]], batch.rows);
        columns_[i].rows += batch.rows;
    }
    for (size_t row = 0; row < batch.rows; ++row) {
        const host::RowInfo &info = batch.info[row];
        appendLocation(info.number, info.blockOffset, info.slotOffset);
    }
    rows_ += batch.rows;
}

// The bulk counterpart of appendBatchValue and appendMissing: it tests the present flags itself
// and leaves column.rows to the caller.
void ColumnBatch::appendBatchColumn(ColumnBuffer &column, const host::ColumnValues &values,
                                    size_t rows) {
    constexpr double kNoNumber = std::numeric_limits<double>::quiet_NaN();
    const uint8_t *present = values.present.data();
    switch (column.kind) {
        case host::FieldKind::Number:
            for (size_t row = 0; row < rows; ++row) {
                column.numbers.push_back(present[row] != 0 ? values.numbers[row] : kNoNumber);
            }
            return;
        case host::FieldKind::Integer:
            // Integers are copied in one block, including whatever the batch holds where a value
            // is absent. Readers must therefore consult missing before using an entry.
            column.integers.insert(column.integers.end(), values.integers.begin(),
                                   values.integers.begin() + static_cast<std::ptrdiff_t>(rows));
            for (size_t row = 0; row < rows; ++row) column.missing.push_back(present[row] == 0);
            return;
        case host::FieldKind::Date:
            for (size_t row = 0; row < rows; ++row) {
                // The base is widened to 64 bits before the addition, so the sum of two 32-bit
                // values cannot overflow.
                column.nanoseconds.push_back(
                    present[row] != 0
                        ? NanosecondsSinceEpoch(int64_t{dateBase_} + values.integers[row])
                        : kNotATime);
            }
            return;
        case host::FieldKind::Text: {
            // Taken before the bytes are appended, because the batch's ends count from the start
            // of its own text. With 10 bytes already held, batch ends 3, 3 and 8 become 13, 13 and
            // 18.
            const uint64_t base = column.textBytes.size();
            // An empty batch has no last end to look up, and rows - 1 would wrap around.
            const size_t length = rows == 0 ? 0 : values.textEnds[rows - 1];
            column.textBytes.append(values.text, 0, length);
            for (size_t row = 0; row < rows; ++row) {
                column.textEnds.push_back(base + values.textEnds[row]);
                column.missing.push_back(present[row] == 0);
                column.asciiOnly.push_back((values.textTraits[row] & host::kTextAscii) != 0);
            }
            return;
        }
        case host::FieldKind::Other:
            return;
    }
}

// Does nothing when locations were not asked for, so both append paths can call it for every row
// without testing.
void ColumnBatch::appendLocation(uint64_t number, int64_t block, int64_t slot) {
    if (!withLocation_) return;
    location_.records.push_back(static_cast<int64_t>(number));
    location_.blocks.push_back(block);
    location_.slots.push_back(slot);
}

// Expects a value that is present; appendRow has checked that. Kinds with a missing buffer get a 0
// there to keep it as long as the values.
void ColumnBatch::appendBatchValue(ColumnBuffer &column, const host::ColumnValues &values,
                                   size_t row) {
    switch (column.kind) {
        case host::FieldKind::Number:
            column.numbers.push_back(values.numbers[row]);
            return;
        case host::FieldKind::Integer:
            column.integers.push_back(values.integers[row]);
            column.missing.push_back(0);
            return;
        case host::FieldKind::Date:
            column.nanoseconds.push_back(
                NanosecondsSinceEpoch(int64_t{dateBase_} + values.integers[row]));
            return;
        case host::FieldKind::Text:
            // The bytes go in first, so that the column's new size is the end of this value.
            column.textBytes += values.textAt(row);
            column.textEnds.push_back(column.textBytes.size());
            column.missing.push_back(0);
            column.asciiOnly.push_back((values.textTraits[row] & host::kTextAscii) != 0);
            return;
        case host::FieldKind::Other:
            return;
    }
}

// A missing value still takes a place in each buffer its kind uses, otherwise later rows would
// shift. For text the previous end is repeated, which makes an empty value, and an empty text
// counts as ASCII.
void ColumnBatch::appendMissing(ColumnBuffer &column) {
    constexpr double kNoNumber = std::numeric_limits<double>::quiet_NaN();
    switch (column.kind) {
        case host::FieldKind::Number:
            column.numbers.push_back(kNoNumber);
            break;
        case host::FieldKind::Integer:
            column.integers.push_back(0);
            column.missing.push_back(1);
            break;
        case host::FieldKind::Date:
            column.nanoseconds.push_back(kNotATime);
            break;
        case host::FieldKind::Text:
            column.textEnds.push_back(column.textBytes.size());
            column.missing.push_back(1);
            column.asciiOnly.push_back(1);
            break;
        case host::FieldKind::Other:
            break;
    }
}

uint64_t ColumnBatch::textBytes() const {
    uint64_t bytes = 0;
    for (const ColumnBuffer &column : columns_) bytes += column.textBytes.size();
    return bytes;
}

}  // namespace zazid::python
