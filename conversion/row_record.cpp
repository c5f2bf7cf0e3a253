/*
 * Copies one row out of a batch stored column by column into a record that stands alone. Each
 * column gives up its value for the row, then the two lists kept by row, damage and undefined
 * texts, are matched to it. A record used for an earlier row can be passed again, since its
 * values, damage and undefined texts are all replaced.
 */
#include "conversion/row_record.h"

#include <algorithm>

#include "zazid/host/julian_date.h"

namespace zazid::rfxdump {
namespace {

host::Value ValueOf(const host::ColumnValues &column, size_t row, int32_t dateBase) {
    // Presence is tested before the kind, so an absent value becomes null whatever its column
    // holds at that row.
    if (column.present[row] == 0) return host::NullValue{};
    switch (column.kind) {
        case host::FieldKind::Number: return column.numbers[row];
        case host::FieldKind::Date:
            // Widened to 64 bits before adding, so the sum cannot overflow: base 2440588 and day
            // 10 give Julian day 2440598.
            return host::CalendarDateFromJulianDay(int64_t{dateBase} + column.integers[row]);
        case host::FieldKind::Integer: return column.integers[row];
        case host::FieldKind::Text: {
            const std::string text(column.textAt(row));
            return host::Text{text, text};
        }
        case host::FieldKind::Other: break;
    }
    return host::NullValue{};
}

}  // namespace

void RowAsRecord(const host::RecordBatch &batch, size_t row, size_t firstDamaged,
                 int32_t dateBase, host::Record &record) {
    const host::RowInfo &info = batch.info[row];
    record.number = info.number;
    record.blockOffset = info.blockOffset;
    record.slotOffset = info.slotOffset;
    record.position = info.position;
    record.aborted = info.aborted;
    record.misaligned = info.misaligned;
    record.damagedValues = info.damagedValues;
    const size_t fieldCount = batch.columns.size();
    record.values.resize(fieldCount);
    for (size_t field = 0; field < fieldCount; ++field) {
        record.values[field] = ValueOf(batch.columns[field], row, dateBase);
    }
    record.damage.assign(fieldCount, host::ValueDamage{});
    // Stops at the first entry of another row, so a firstDamaged that points past this row's
    // entries leaves it undamaged.
    for (size_t i = firstDamaged; i < batch.damaged.size() && batch.damaged[i].row == row; ++i) {
        const host::DamagedValue &damaged = batch.damaged[i];
        if (damaged.field < fieldCount) record.damage[damaged.field] = damaged.damage;
    }
    record.undefinedTexts.clear();
    const auto &undefined = batch.undefinedTexts;
    auto text = std::lower_bound(
        undefined.begin(), undefined.end(), row,
        [](const host::UndefinedRowText &entry, size_t wanted) { return entry.row < wanted; });
    for (; text != undefined.end() && text->row == row; ++text) {
        record.undefinedTexts.push_back({text->field, text->bytes});
    }
}

}  // namespace zazid::rfxdump
