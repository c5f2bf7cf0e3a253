/*
 * Turns a batch's column buffers into Python tuples, each a kind name followed by its data.
 * Fixed-width vectors are moved to the heap and tied to a capsule that the numpy array holds as
 * its base, so the batch no longer has those values afterwards. Texts are built row by row into an
 * object array instead. Everything here creates Python objects, so the caller must hold the GIL
 * throughout.
 */
#include "python/src/numpy_columns.h"

#include <pybind11/numpy.h>

#include <string_view>
#include <utility>
#include <vector>

#include "python/src/text_objects.h"

namespace zazid::python {
namespace {

namespace py = pybind11;

// A numpy array over a vector's storage; the vector lives as long as the array.
template <typename T>
py::array ArrayOwning(std::vector<T> &&values) {
    // Moving the vector keeps its elements where they are; only the small vector object is new,
    // and the capsule deletes it with the last array that refers to it.
    auto *owned = new std::vector<T>(std::move(values));
    py::capsule owner(owned, [](void *pointer) { delete static_cast<std::vector<T> *>(pointer); });
    // Passing a base object makes pybind11 wrap this memory; without one it would copy the values.
    return py::array_t<T>({owned->size()}, {sizeof(T)}, owned->data(), owner);
}

py::array BoolArrayOwning(std::vector<uint8_t> &&flags) {
    py::array bytes = ArrayOwning(std::move(flags));
    // The view reinterprets each one-byte flag in place and refers back to the byte array, which
    // keeps the storage alive.
    return bytes.attr("view")(py::dtype("bool"));
}

py::array TextArray(const ColumnBuffer &column, bool storedBytes) {
    py::array objects(py::dtype("O"), std::vector<py::ssize_t>{static_cast<py::ssize_t>(column.rows)});
    auto **slots = static_cast<PyObject **>(objects.mutable_data());
    uint64_t start = 0;
    for (size_t i = 0; i < column.rows; ++i) {
        // Ends are exclusive offsets into the joined bytes: ends 3, 3, 8 give bytes 0 to 3, an
        // empty text, then 3 to 8. A missing row moves start on too.
        const uint64_t end = column.textEnds[i];
        py::object value =
            column.missing[i] != 0
                ? py::none()
                : TextObject(std::string_view(column.textBytes.data() + start, end - start),
                             storedBytes, column.asciiOnly[i] != 0);
        Py_XDECREF(slots[i]);
        // The array takes over the reference, so value must give it up without decrementing it.
        slots[i] = value.release().ptr();
        start = end;
    }
    return objects;
}

}  // namespace

py::list ColumnsToNumpy(ColumnBatch &&batch, bool storedBytes) {
    py::list columns;
    for (ColumnBuffer &column : batch.columns()) {
        switch (column.kind) {
            case host::FieldKind::Number:
                columns.append(py::make_tuple("number", ArrayOwning(std::move(column.numbers))));
                break;
            case host::FieldKind::Integer:
                columns.append(py::make_tuple("integer", ArrayOwning(std::move(column.integers)),
                                              BoolArrayOwning(std::move(column.missing))));
                break;
            case host::FieldKind::Date:
                columns.append(
                    py::make_tuple("date", ArrayOwning(std::move(column.nanoseconds))));
                break;
            case host::FieldKind::Text:
                columns.append(py::make_tuple("text", TextArray(column, storedBytes)));
                break;
            case host::FieldKind::Other:
                columns.append(py::make_tuple("other", column.rows));
                break;
        }
    }
    return columns;
}

// Moves the three location vectors out although the batch comes by plain reference, so call it
// once per batch.
py::object LocationToNumpy(ColumnBatch &batch) {
    if (!batch.withLocation()) return py::none();
    LocationBuffer &location = batch.location();
    return py::make_tuple(ArrayOwning(std::move(location.records)),
                          ArrayOwning(std::move(location.blocks)),
                          ArrayOwning(std::move(location.slots)));
}

}  // namespace zazid::python
