/*
 * Turns the scan's current row into SQLite results and puts its damage into words.
 * ResultFieldValue picks the value out of a batch stored column by column; for an absent or
 * damaged value it sets no result, which SQLite takes as NULL. DamageText and DamageError both go
 * through ColumnName, so they name a column alike.
 */
#include "sqlite/row_values.h"

#include "conversion/damage_handling.h"

namespace zazid::sqlite {
namespace {

// Returns a reference, so the fallback has to be static; it covers a field index beyond the names.
const std::string &ColumnName(const std::vector<std::string> &columns, size_t field) {
    static const std::string unknown = "?";
    return field < columns.size() ? columns[field] : unknown;
}

}  // namespace

void ResultFieldValue(sqlite3_context *context, const RecordScan &scan, size_t field, bool raw,
                      const rfxdump::DateTexts &dates) {
    const host::ColumnValues &column = scan.batch().columns[field];
    const size_t row = scan.row();
    if (column.present[row] == 0) return;  // NULL
    for (const host::DamagedValue &damaged : scan.damage()) {
        if (damaged.field == field) return;  // NULL: marked, under on_damage=mark
    }
    switch (column.kind) {
        case host::FieldKind::Text: {
            const std::string_view text = column.textAt(row);
            if (raw) {
                // Raw bytes have not been converted to UTF-8, which a text result would claim they
                // are.
                sqlite3_result_blob64(context, text.data(), text.size(), SQLITE_TRANSIENT);
            } else {
                sqlite3_result_text64(context, text.data(), text.size(), SQLITE_TRANSIENT,
                                      SQLITE_UTF8);
            }
            return;
        }
        case host::FieldKind::Number:
            sqlite3_result_double(context, column.numbers[row]);
            return;
        case host::FieldKind::Integer:
            sqlite3_result_int(context, column.integers[row]);
            return;
        case host::FieldKind::Date: {
            char text[rfxdump::kMostDateTextSize];
            const char *end = dates.write(text, column.integers[row]);
            // The length comes from the end pointer that write returns. SQLite must copy the text,
            // since the buffer is gone when this function returns.
            sqlite3_result_text(context, text, static_cast<int>(end - text), SQLITE_TRANSIENT);
            return;
        }
        case host::FieldKind::Other:
            return;
    }
}

std::string DamageText(const std::vector<std::string> &columns,
                       std::span<const host::DamagedValue> damage) {
    std::string text;
    for (const host::DamagedValue &value : damage) {
        // The separator goes before each value but the first: damage in fields A and B gives "A:
        // reason; B: reason".
        if (!text.empty()) text += "; ";
        text += ColumnName(columns, value.field);
        text += ": ";
        text += host::DamageName(value.damage.reason);
    }
    return text;
}

std::string DamageError(const std::string &path, const std::vector<std::string> &columns,
                        uint64_t record, const host::DamagedValue &value) {
    return path + ": record " + std::to_string(record) + ", column " +
           ColumnName(columns, value.field) + ", offset " +
           rfxdump::OffsetText(value.damage.offset) + ": " +
           std::string(host::DamageSentence(value.damage.reason)) + " (on_damage=error)";
}

}  // namespace zazid::sqlite
