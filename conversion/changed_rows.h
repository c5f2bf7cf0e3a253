// Rows of a record batch that cannot go out as the filter read them: a row
// with damaged values (--on-damage mark writes it with those values
// without value), a row whose texts --nul rewrites. Each is copied, changed,
// into a small batch of the same columns, whose rows the writers take as
// they take any other.
#pragma once

#include <cstddef>
#include <span>

#include "conversion/nul_policy.h"
#include "conversion/record_writer.h"
#include "zazid/host/record_batch.h"

namespace zazid::rfxdump {

class ChangedRows {
public:
    // Lets go of the rows held, once the writer is done with them (it may
    // hold on to rows until the batch they came from is done).
    void clear() { rows_.rows = 0; }

    // Adds `row` of `batch` after the rows held (every row held is of a
    // batch of the same columns): its location and values, each damaged one
    // (`damaged`: the row's entries of batch.damaged) without value and
    // listed as the new row's, its texts with their NULs as `nul` has them.
    // Returns the new row for the writer, whose damaged values stay valid
    // until the next add. Its texts with undefined bytes are not listed:
    // the writers do not look at them.
    BatchRows add(const host::RecordBatch &batch, size_t row,
                  std::span<const host::DamagedValue> damaged, const NulPolicy &nul,
                  const DateTexts &dates);

    const host::RecordBatch &batch() const { return rows_; }

private:
    void takeColumnsOf(const host::RecordBatch &batch);
    void addValue(host::ColumnValues &to, const host::ColumnValues &from, size_t row, bool keep,
                  const NulPolicy &nul);

    host::RecordBatch rows_;
};

}  // namespace zazid::rfxdump
