// Records stated value by value, as tests like to state them, turned into
// the rows of a record batch: the only form the writers take.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "conversion/date_texts.h"
#include "conversion/record_writer.h"
#include "zazid/host/record_batch.h"
#include "zazid/host/value.h"

namespace zazid::rfxdump::testrows {

// The Julian day of a proleptic Gregorian date, any year.
inline int64_t JulianDayOf(const host::CalendarDate &date) {
    constexpr int64_t kJulianDayOfCivilZero = 1721120;  // 1 March of the year 0, less a day
    const int64_t year = date.year - (date.month <= 2 ? 1 : 0);
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear =
        (153 * (date.month + (date.month > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra + kJulianDayOfCivilZero;
}

// The batch's dates are counted from Julian day 0.
inline constexpr int32_t kRecordRowsDateBase = 0;

// One row per record: its number, location and damage, and its values,
// each column of the kind of its first value (a column of no value at all
// is of kind Other). A text goes in as its stored bytes when `raw`, else
// as its UTF-8.
inline host::RecordBatch BatchOfRecords(const std::vector<host::Record> &records,
                                        bool raw = false) {
    host::RecordBatch batch;
    size_t fields = 0;
    for (const host::Record &record : records) fields = std::max(fields, record.values.size());
    batch.columns.resize(fields);
    for (const host::Record &record : records) {
        for (size_t field = 0; field < record.values.size(); ++field) {
            host::ColumnValues &column = batch.columns[field];
            const host::Value &value = record.values[field];
            if (column.kind != host::FieldKind::Other) continue;
            if (std::holds_alternative<host::Text>(value)) column.kind = host::FieldKind::Text;
            if (std::holds_alternative<double>(value)) column.kind = host::FieldKind::Number;
            if (std::holds_alternative<host::CalendarDate>(value)) {
                column.kind = host::FieldKind::Date;
            }
            if (std::holds_alternative<int32_t>(value)) column.kind = host::FieldKind::Integer;
        }
    }
    for (const host::Record &record : records) {
        const size_t row = batch.rows++;
        batch.info.push_back({record.number, record.blockOffset, record.slotOffset, record.position,
                              record.aborted, record.misaligned, record.damagedValues});
        for (size_t field = 0; field < record.damage.size(); ++field) {
            if (record.damage[field].damaged())
                batch.damaged.push_back({row, field, record.damage[field]});
        }
        for (size_t field = 0; field < fields; ++field) {
            host::ColumnValues &column = batch.columns[field];
            const host::Value value =
                field < record.values.size() ? record.values[field] : host::NullValue{};
            column.present.push_back(0);
            switch (column.kind) {
                case host::FieldKind::Text: {
                    const auto *text = std::get_if<host::Text>(&value);
                    if (text != nullptr) column.text += raw ? text->bytes : text->utf8;
                    column.present.back() = text != nullptr ? 1 : 0;
                    column.textEnds.push_back(column.text.size());
                    break;
                }
                case host::FieldKind::Number: {
                    const auto *number = std::get_if<double>(&value);
                    column.numbers.push_back(number != nullptr ? *number : 0);
                    column.present.back() = number != nullptr ? 1 : 0;
                    break;
                }
                case host::FieldKind::Date: {
                    const auto *date = std::get_if<host::CalendarDate>(&value);
                    column.integers.push_back(
                        date != nullptr
                            ? static_cast<int32_t>(JulianDayOf(*date) - kRecordRowsDateBase)
                            : 0);
                    column.present.back() = date != nullptr ? 1 : 0;
                    break;
                }
                case host::FieldKind::Integer: {
                    const auto *integer = std::get_if<int32_t>(&value);
                    column.integers.push_back(integer != nullptr ? *integer : 0);
                    column.present.back() = integer != nullptr ? 1 : 0;
                    break;
                }
                case host::FieldKind::Other:
                    break;
            }
        }
    }
    return batch;
}

// Writes the records as the rows of one batch.
inline void WriteRecords(RecordWriter &writer, const std::vector<host::Record> &records,
                         bool raw = false) {
    const host::RecordBatch batch = BatchOfRecords(records, raw);
    const DateTexts dates(kRecordRowsDateBase);
    writer.writeRows(BatchRows{batch, 0, batch.rows, dates, {}, 0, batch.damaged});
    writer.batchDone();
}

}  // namespace zazid::rfxdump::testrows
