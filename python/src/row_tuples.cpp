/*
 * Builds one Python tuple per record from the record batches that the rows refer to. Each row
 * names its batch and its position there, and values are picked out of the column arrays at that
 * position. Absent and nulled values both become None, and location numbers follow the fields when
 * asked for.
 */
#include "python/src/row_tuples.h"

#include "python/src/text_objects.h"
#include "zazid/host/julian_date.h"

namespace zazid::python {
namespace {

namespace py = pybind11;

// A record's number, data block position and slot position.
constexpr size_t kLocationValues = 3;

py::object ValueObject(const host::ColumnValues &column, size_t row, const TupleForm &form,
                       const py::object &makeDate) {
    // Checked before the kind, so the stored value of an absent field is never used.
    if (column.present[row] == 0) return py::none();
    switch (column.kind) {
        case host::FieldKind::Number:
            return py::float_(column.numbers[row]);
        case host::FieldKind::Integer:
            return py::int_(column.integers[row]);
        case host::FieldKind::Date: {
            // Widened to 64 bits before adding, so the sum cannot overflow 32. With base 2440588
            // (1970-01-01), a value of 31 gives 1970-02-01.
            const host::CalendarDate date =
                host::CalendarDateFromJulianDay(int64_t{form.dateBase} + column.integers[row]);
            return makeDate(date.year, date.month, date.day);
        }
        case host::FieldKind::Text:
            return TextObject(column.textAt(row), form.storedBytes,
                              (column.textTraits[row] & host::kTextAscii) != 0);
        case host::FieldKind::Other:
            break;
    }
    return py::none();
}

py::tuple RowTuple(const host::RecordBatch &batch, const RecordRow &row, const TupleForm &form,
                   const py::object &makeDate) {
    const size_t count = batch.columns.size();
    py::tuple values(count + (form.withLocation ? kLocationValues : 0));
    for (size_t field = 0; field < count; ++field) {
        // The flags are empty when nothing is nulled, hence the size check; a set flag wins over a
        // value that is present.
        const bool nulled = field < row.nulled.size() && row.nulled[field];
        values[field] =
            nulled ? py::none() : ValueObject(batch.columns[field], row.row, form, makeDate);
    }
    if (form.withLocation) {
        const host::RowInfo &info = batch.info[row.row];
        values[count] = py::int_(info.number);
        values[count + 1] = py::int_(info.blockOffset);
        values[count + 2] = py::int_(info.slotOffset);
    }
    return values;
}

}  // namespace

py::list RowTuples(const RecordRows &rows, const TupleForm &form) {
    // Looked up once per call and passed down, sparing an import and attribute lookup for each
    // date.
    const py::object makeDate = py::module_::import("datetime").attr("date");
    py::list tuples;
    for (const RecordRow &row : rows.rows) {
        tuples.append(RowTuple(*rows.batches[row.batch], row, form, makeDate));
    }
    return tuples;
}

}  // namespace zazid::python
