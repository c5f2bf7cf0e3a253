/*
 * Copies the first row of a column-wise batch into one record, turning day values into calendar
 * dates and decoding text bytes. The record's number, offsets and damage are left untouched.
 */
#include "host/row_record.h"

#include "zazid/host/julian_date.h"

namespace zazid::host {
namespace {

// A slot that already holds a Text keeps it, so its strings' storage can be reused; any other
// alternative is replaced by an empty Text.
Text &TextIn(Value &slot) {
    if (!std::holds_alternative<Text>(slot)) slot.emplace<Text>();
    return std::get<Text>(slot);
}

}  // namespace

void RecordFromRow(const RecordBatch &batch, int32_t dateBase, TextDecoder &decoder,
                   Record &record) {
    // The batch must hold at least one row, as nothing here checks batch.rows.
    constexpr size_t row = 0;
    const RowInfo &info = batch.info[row];
    record.position = info.position;
    record.aborted = info.aborted;
    record.misaligned = info.misaligned;
    record.values.resize(batch.columns.size());
    record.undefinedTexts.clear();
    for (size_t field = 0; field < batch.columns.size(); ++field) {
        const ColumnValues &column = batch.columns[field];
        Value &value = record.values[field];
        if (column.present[row] == 0) {
            value = NullValue{};
            continue;
        }
        switch (column.kind) {
            case FieldKind::Number:
                value = column.numbers[row];
                break;
            case FieldKind::Date:
                // Widened before adding, so the sum isn't confined to 32 bits; day value 0 yields
                // dateBase itself.
                value = CalendarDateFromJulianDay(int64_t{dateBase} + column.integers[row]);
                break;
            case FieldKind::Integer:
                value = column.integers[row];
                break;
            case FieldKind::Text: {
                Text &text = TextIn(value);
                text.bytes.assign(column.textAt(row));
                // Only a nonzero count adds an entry, so entries stay in ascending field order.
                if (const uint64_t undefined = decoder.decodeCounted(text.bytes, text.utf8)) {
                    record.undefinedTexts.push_back({field, undefined});
                }
                break;
            }
            case FieldKind::Other:
                value = NullValue{};
                break;
        }
    }
}

}  // namespace zazid::host
