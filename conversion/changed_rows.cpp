/*
 * Copies single rows of a record batch into a batch of its own and returns each copy as a one-row
 * BatchRows. The first add after clear() sets up the columns through takeColumnsOf; each add then
 * walks the fields, and addValue appends one entry per field. The vectors that a column's kind
 * uses grow in step, so one row index fits them all.
 */
#include "conversion/changed_rows.h"

namespace zazid::rfxdump {
namespace {

// An empty text has every trait; a rewritten one is vouched for by none,
// so the writers look at its bytes.
constexpr uint8_t kEmptyTextTraits = host::kTextAscii | host::kTextPlain;
constexpr uint8_t kNoTraits = 0;

}  // namespace

// The columns' kinds, without a row; done for the first row after clear(),
// so a batch none of whose rows is changed costs nothing.
void ChangedRows::takeColumnsOf(const host::RecordBatch &like) {
    // clear() only sets the row count to zero, so what earlier rows left behind is dropped here.
    rows_.info.clear();
    rows_.damaged.clear();
    rows_.undefinedTexts.clear();
    rows_.columns.resize(like.columns.size());
    for (size_t field = 0; field < like.columns.size(); ++field) {
        host::ColumnValues &column = rows_.columns[field];
        column.kind = like.columns[field].kind;
        column.present.clear();
        column.numbers.clear();
        column.integers.clear();
        column.text.clear();
        column.textEnds.clear();
        column.textTraits.clear();
    }
}

BatchRows ChangedRows::add(const host::RecordBatch &batch, size_t row,
                           std::span<const host::DamagedValue> damaged, const NulPolicy &nul,
                           const DateTexts &dates) {
    if (rows_.rows == 0) takeColumnsOf(batch);
    const size_t added = rows_.rows++;
    rows_.info.push_back(batch.info[row]);
    // Kept as an index, since push_back may move the entries; the span is made once all are in.
    const size_t firstDamaged = rows_.damaged.size();
    std::span<const host::DamagedValue> unlisted = damaged;
    for (size_t field = 0; field < rows_.columns.size(); ++field) {
        bool keep = true;
        // Needs `damaged` in field order: entries up to this field are used up here and not seen
        // again. An entry whose damage is not set leaves the value in place.
        while (!unlisted.empty() && unlisted.front().field <= field) {
            if (unlisted.front().field == field && unlisted.front().damage.damaged()) {
                keep = false;
                rows_.damaged.push_back({added, field, unlisted.front().damage});
            }
            unlisted = unlisted.subspan(1);
        }
        addValue(rows_.columns[field], batch.columns[field], row, keep, nul);
    }
    const std::span<const host::DamagedValue> listed(rows_.damaged);
    return BatchRows{rows_, added, added + 1, dates, {}, 0, listed.subspan(firstDamaged)};
}

void ChangedRows::addValue(host::ColumnValues &to, const host::ColumnValues &from, size_t row,
                           bool keep, const NulPolicy &nul) {
    const bool present = keep && from.present[row] != 0;
    to.present.push_back(present ? 1 : 0);
    switch (to.kind) {
        case host::FieldKind::Number:
            // A missing value still takes a slot, as 0, to keep later rows aligned.
            to.numbers.push_back(present ? from.numbers[row] : 0);
            return;
        case host::FieldKind::Date:
        case host::FieldKind::Integer:
            to.integers.push_back(present ? from.integers[row] : 0);
            return;
        case host::FieldKind::Text:
            break;
        case host::FieldKind::Other:
            return;
    }
    uint8_t traits = kEmptyTextTraits;
    if (present) {
        const bool rewritten = ApplyNulPolicy(nul, from.textAt(row), to.text);
        // Traits may be listed for fewer rows than the batch has; a row beyond them gets none.
        traits = rewritten || row >= from.textTraits.size() ? kNoTraits : from.textTraits[row];
    }
    // Pushed for a missing text too, repeating the previous end: "ab", missing, "c" give 2, 2, 3.
    to.textEnds.push_back(to.text.size());
    to.textTraits.push_back(traits);
}

}  // namespace zazid::rfxdump
