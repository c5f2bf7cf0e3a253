// Whole records as the package hands them out one by one: each a view of a
// row of the record batch it was read in, which the view keeps alive.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "zazid/host/record_batch.h"

namespace zazid::python {

struct RecordRow {
    size_t batch = 0;  // the index of its batch in RecordRows::batches
    size_t row = 0;    // its row in that batch
    // One flag per field, set for the values it gives without a value
    // (damaged ones under on_damage="mark"); empty when none is.
    std::vector<bool> nulled;
};

struct RecordRows {
    std::vector<std::shared_ptr<const host::RecordBatch>> batches;
    std::vector<RecordRow> rows;  // in file order
};

}  // namespace zazid::python
