#include "python/src/text_objects.h"

#include <cstring>

namespace zazid::python {
namespace {

namespace py = pybind11;

// Shorter texts are decoded: Python hands out its one shared object for the
// empty str and for each one-character str.
constexpr size_t kShortestCopiedText = 2;

py::object Checked(PyObject *made) {
    if (made == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(made);
}

// A str of ASCII bytes: each byte is its own code point, so the bytes are
// copied as they are, with no UTF-8 decoding.
py::object AsciiObject(std::string_view text) {
    constexpr Py_UCS4 kHighestAscii = 0x7F;
    py::object made = Checked(PyUnicode_New(static_cast<Py_ssize_t>(text.size()), kHighestAscii));
    std::memcpy(PyUnicode_1BYTE_DATA(made.ptr()), text.data(), text.size());
    return made;
}

}  // namespace

py::object Utf8Object(std::string_view text) {
    return Checked(
        PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape"));
}

py::object TextObject(std::string_view text, bool storedBytes, bool asciiOnly) {
    if (storedBytes) {
        return Checked(
            PyBytes_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
    }
    if (asciiOnly && text.size() >= kShortestCopiedText) return AsciiObject(text);
    return Utf8Object(text);
}

}  // namespace zazid::python
