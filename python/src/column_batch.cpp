#include "python/src/column_batch.h"

#include <limits>

namespace zazid::python {
namespace {

constexpr int64_t kNanosecondsPerDay = 86'400'000'000'000;
// The furthest day from 1970-01-01 whose nanoseconds fit in int64.
constexpr int64_t kFurthestDay = std::numeric_limits<int64_t>::max() / kNanosecondsPerDay;

// Days from 1970-01-01 to a proleptic Gregorian date, counted in 400-year
// eras of 146 097 days, with years starting on 1 March so that the leap day
// ends the year.
int64_t DaysSinceEpoch(const host::CalendarDate &date) {
    constexpr int64_t kDaysPerEra = 146'097;
    constexpr int64_t kYearsPerEra = 400;
    constexpr int64_t kEpochShift = 719'468;  // days from 0000-03-01 to 1970-01-01
    constexpr int kMarchFirstOffset = 3;
    constexpr int kMonthsAfterMarch = 9;
    constexpr int64_t kDaysPer5Months = 153;
    constexpr int64_t kMonthRounding = 2;
    constexpr int kMonthsPerCycle = 5;
    constexpr int64_t kDaysPerYear = 365;
    constexpr int64_t kYearsPerLeap = 4;
    constexpr int64_t kYearsPerCentury = 100;

    const int64_t year = date.year - (date.month <= 2 ? 1 : 0);
    const int64_t era = (year >= 0 ? year : year - (kYearsPerEra - 1)) / kYearsPerEra;
    const int64_t yearOfEra = year - era * kYearsPerEra;
    const int64_t monthFromMarch =
        date.month > 2 ? date.month - kMarchFirstOffset : date.month + kMonthsAfterMarch;
    const int64_t dayOfYear =
        (kDaysPer5Months * monthFromMarch + kMonthRounding) / kMonthsPerCycle + date.day - 1;
    const int64_t dayOfEra = yearOfEra * kDaysPerYear + yearOfEra / kYearsPerLeap -
                             yearOfEra / kYearsPerCentury + dayOfYear;
    return era * kDaysPerEra + dayOfEra - kEpochShift;
}

// The Julian day number of 1970-01-01.
constexpr int64_t kEpochJulianDay = 2'440'588;

int64_t DaysToNanoseconds(int64_t days) {
    if (days > kFurthestDay || days < -kFurthestDay) return kNotATime;
    return days * kNanosecondsPerDay;
}

}  // namespace

int64_t NanosecondsSinceEpoch(const host::CalendarDate &date) {
    return DaysToNanoseconds(DaysSinceEpoch(date));
}

int64_t NanosecondsSinceEpoch(int64_t julianDay) {
    return DaysToNanoseconds(julianDay - kEpochJulianDay);
}

ColumnBatch::ColumnBatch(const std::vector<host::FieldDefinition> &fields,
                         const std::vector<size_t> &selected, bool storedBytes,
                         bool withLocation, int32_t dateBase)
    : selected_(selected), storedBytes_(storedBytes), withLocation_(withLocation),
      dateBase_(dateBase) {
    columns_.resize(selected.size());
    for (size_t i = 0; i < selected.size(); ++i) columns_[i].kind = fields.at(selected[i]).kind;
}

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

void ColumnBatch::append(const host::Record &record, const std::vector<bool> &nulled) {
    for (size_t i = 0; i < selected_.size(); ++i) {
        const size_t field = selected_[i];
        ColumnBuffer &column = columns_[i];
        if (field < nulled.size() && nulled[field]) {
            appendMissing(column);
        } else {
            appendValue(column, record.values[field]);
        }
        ++column.rows;
    }
    appendLocation(record.number, record.blockOffset, record.slotOffset);
    ++rows_;
}

void ColumnBatch::appendRow(const host::RecordBatch &batch, size_t row,
                            const std::vector<bool> &nulled) {
    for (size_t i = 0; i < selected_.size(); ++i) {
        const size_t field = selected_[i];
        ColumnBuffer &column = columns_[i];
        const host::ColumnValues &values = batch.columns[field];
        if ((field < nulled.size() && nulled[field]) || values.present[row] == 0) {
            appendMissing(column);
        } else {
            appendBatchValue(column, values, row);
        }
        ++column.rows;
    }
    const host::RowInfo &info = batch.info[row];
    appendLocation(info.number, info.blockOffset, info.slotOffset);
    ++rows_;
}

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
            column.integers.insert(column.integers.end(), values.integers.begin(),
                                   values.integers.begin() + static_cast<std::ptrdiff_t>(rows));
            for (size_t row = 0; row < rows; ++row) column.missing.push_back(present[row] == 0);
            return;
        case host::FieldKind::Date:
            for (size_t row = 0; row < rows; ++row) {
                column.nanoseconds.push_back(
                    present[row] != 0
                        ? NanosecondsSinceEpoch(int64_t{dateBase_} + values.integers[row])
                        : kNotATime);
            }
            return;
        case host::FieldKind::Text: {
            const uint64_t base = column.textBytes.size();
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

void ColumnBatch::appendLocation(uint64_t number, int64_t block, int64_t slot) {
    if (!withLocation_) return;
    location_.records.push_back(static_cast<int64_t>(number));
    location_.blocks.push_back(block);
    location_.slots.push_back(slot);
}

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
            column.textBytes += values.textAt(row);
            column.textEnds.push_back(column.textBytes.size());
            column.missing.push_back(0);
            column.asciiOnly.push_back((values.textTraits[row] & host::kTextAscii) != 0);
            return;
        case host::FieldKind::Other:
            return;
    }
}

void ColumnBatch::appendValue(ColumnBuffer &column, const host::Value &value) {
    switch (column.kind) {
        case host::FieldKind::Number:
            if (const double *number = std::get_if<double>(&value)) {
                column.numbers.push_back(*number);
                return;
            }
            break;
        case host::FieldKind::Integer:
            if (const int32_t *integer = std::get_if<int32_t>(&value)) {
                column.integers.push_back(*integer);
                column.missing.push_back(0);
                return;
            }
            break;
        case host::FieldKind::Date:
            if (const auto *date = std::get_if<host::CalendarDate>(&value)) {
                column.nanoseconds.push_back(NanosecondsSinceEpoch(*date));
                return;
            }
            break;
        case host::FieldKind::Text:
            if (const auto *text = std::get_if<host::Text>(&value)) {
                column.textBytes += storedBytes_ ? text->bytes : text->utf8;
                column.textEnds.push_back(column.textBytes.size());
                column.missing.push_back(0);
                column.asciiOnly.push_back(0);  // a record's text comes unscanned
                return;
            }
            break;
        case host::FieldKind::Other:
            return;
    }
    appendMissing(column);
}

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
