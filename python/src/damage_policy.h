// What a reader does with a damaged record, and the damage it reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zazid/host/record_batch.h"

namespace zazid::python {

enum class OnDamage {
    Mark,   // keep the record, damaged values without a value, and report them
    Skip,   // leave out every record with a damaged value, and report them
    Error,  // stop with ReadError at the first damaged value
};

// "mark", "skip" or "error"; throws std::invalid_argument for anything else.
OnDamage ParseOnDamage(const std::string &name);

// One damaged value, or a damaged record as a whole when field is absent.
struct DamageEntry {
    uint64_t record = 0;             // the record's number in file order, from 1
    int64_t block = 0;               // the file position of its data block
    std::optional<size_t> field;     // the field's index
    std::optional<int64_t> offset;   // the file position of the bytes at fault (may be < 0)
    std::string reason;              // the short name, e.g. "slot-past-end"
    std::string description;         // what it means, as a sentence
};

// What is damaged in row `row` of a batch: nothing for a sound record.
// `nulled` gets one flag per field, set for the values that must not be
// trusted (a damaged value holds whatever the filter read there, never the
// stored value), or is left empty for a sound record. `cursor` walks
// batch.damaged, which lists damaged values by row: start it at 0 for the
// batch's first row.
std::vector<DamageEntry> DamageOfRow(const host::RecordBatch &batch, size_t row, size_t &cursor,
                                     std::vector<bool> &nulled);

}  // namespace zazid::python
