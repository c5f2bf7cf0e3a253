/*
 * Translates the damage a record batch lists into entries that stand on their own, and tells which
 * fields of a row must be blanked. DamageOfRow goes through the batch's damage list in step with
 * the rows, so it must be called with rising row numbers and one cursor per batch. The flags it
 * fills are in the form ColumnBatch::appendRow takes.
 */
#include "python/src/damage_policy.h"

#include <stdexcept>

#include "zazid/host/damage.h"

namespace zazid::python {

// The match is exact, so "Mark" or an empty name throws.
OnDamage ParseOnDamage(const std::string &name) {
    if (name == "mark") return OnDamage::Mark;
    if (name == "skip") return OnDamage::Skip;
    if (name == "error") return OnDamage::Error;
    throw std::invalid_argument("on_damage must be \"mark\", \"skip\" or \"error\", not \"" +
                                name + "\"");
}

namespace {

DamageEntry ValueEntry(uint64_t record, int64_t block, size_t field,
                       const host::ValueDamage &value) {
    return {record, block, field, value.offset, std::string(host::DamageName(value.reason)),
            std::string(host::DamageSentence(value.reason))};
}

// The filter found the record's slot outside the file: none of its values
// come from the record.
DamageEntry AbortedEntry(uint64_t record, int64_t block, int64_t slot) {
    // The absent field marks the entry as being about the whole record, and the slot position
    // serves as the offset.
    return {record, block, std::nullopt, slot, "record-aborted",
            "the filter found the record's offset impossible"};
}

}  // namespace

// With damage listed for rows 2, 2 and 5, the call for row 2 leaves the cursor on the third item,
// ready for row 5. Items of rows the caller skipped are stepped over.
std::vector<DamageEntry> DamageOfRow(const host::RecordBatch &batch, size_t row, size_t &cursor,
                                     std::vector<bool> &nulled) {
    std::vector<DamageEntry> damage;
    const host::RowInfo &info = batch.info[row];
    while (cursor < batch.damaged.size() && batch.damaged[cursor].row < row) ++cursor;
    if (info.damagedValues == 0 && !info.aborted) {
        nulled.clear();
        return damage;
    }
    nulled.assign(batch.columns.size(), false);
    for (; cursor < batch.damaged.size() && batch.damaged[cursor].row == row; ++cursor) {
        const host::DamagedValue &value = batch.damaged[cursor];
        if (value.field < nulled.size()) nulled[value.field] = true;
        damage.push_back(ValueEntry(info.number, info.blockOffset, value.field, value.damage));
    }
    // The row is flagged but no single value is listed for it, so every field is nulled and one
    // entry covers the record.
    if (damage.empty()) {
        nulled.assign(batch.columns.size(), true);
        damage.push_back(AbortedEntry(info.number, info.blockOffset, info.slotOffset));
    }
    return damage;
}

}  // namespace zazid::python
