// Column buffers handed to Python as numpy arrays. Numbers, integers, their
// masks and dates become arrays over the buffers themselves (no copy, no
// Python object per value); texts become object arrays of str or bytes.
#pragma once

#include <pybind11/pybind11.h>

#include "python/src/column_batch.h"

namespace zazid::python {

// One tuple per column, by kind:
//   ("number", float64 array)
//   ("integer", int32 array, bool mask array)   mask: True where missing
//   ("date", int64 array of nanoseconds)        NaT where missing
//   ("text", object array)                      None where missing
//   ("other", row count)
// The batch's buffers are moved into the arrays. Needs the GIL.
pybind11::list ColumnsToNumpy(ColumnBatch &&batch, bool storedBytes);
// (record numbers, block positions, slot positions) as int64 arrays, or
// None when the batch has no locations.
pybind11::object LocationToNumpy(ColumnBatch &batch);

}  // namespace zazid::python
