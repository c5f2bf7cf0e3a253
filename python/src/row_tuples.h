// Records handed to Python one tuple each: a value per field (None without
// one), then, when asked for, the record's number and the file positions of
// its data block and its slot.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>

#include "python/src/record_rows.h"

namespace zazid::python {

struct TupleForm {
    int32_t dateBase = 0;      // the Julian day of date value 0
    bool storedBytes = false;  // texts as bytes, else as str
    bool withLocation = false;
};

// One tuple per row: texts as str or bytes, numbers as float, integers as
// int, dates as datetime.date. Needs the GIL.
pybind11::list RowTuples(const RecordRows &rows, const TupleForm &form);

}  // namespace zazid::python
