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

}  // namespace

int64_t NanosecondsSinceEpoch(const host::CalendarDate &date) {
    const int64_t days = DaysSinceEpoch(date);
    if (days > kFurthestDay || days < -kFurthestDay) return kNotATime;
    return days * kNanosecondsPerDay;
}

ColumnBatch::ColumnBatch(const std::vector<host::FieldDefinition> &fields,
                         const std::vector<size_t> &selected, bool storedBytes,
                         bool withLocation)
    : selected_(selected), storedBytes_(storedBytes), withLocation_(withLocation) {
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
    if (withLocation_) {
        location_.records.push_back(static_cast<int64_t>(record.number));
        location_.blocks.push_back(record.blockOffset);
        location_.slots.push_back(record.slotOffset);
    }
    ++rows_;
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
            break;
        case host::FieldKind::Other:
            break;
    }
}

}  // namespace zazid::python
