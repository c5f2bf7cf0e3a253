// The Python objects of texts: a str of decoded text, or the stored bytes.
// Inline: the column and tuple loops make one per text.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstring>
#include <string_view>

namespace zazid::python {

// What Python made, or error_already_set thrown where it could not.
inline pybind11::object MadeObject(PyObject *made) {
    if (made == nullptr) throw pybind11::error_already_set();
    return pybind11::reinterpret_steal<pybind11::object>(made);
}

// A str of UTF-8 text. Decoded texts are UTF-8 already; with the "raw"
// encoding they may not be, and each byte that is not keeps its value as a
// lone surrogate.
inline pybind11::object Utf8Object(std::string_view text) {
    return MadeObject(
        PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape"));
}

// A str of ASCII text: each byte is its own code point, so the bytes are
// copied as they are, with no UTF-8 decoding.
inline pybind11::object AsciiObject(std::string_view text) {
    constexpr Py_UCS4 kHighestAscii = 0x7F;
    pybind11::object made =
        MadeObject(PyUnicode_New(static_cast<Py_ssize_t>(text.size()), kHighestAscii));
    std::memcpy(PyUnicode_1BYTE_DATA(made.ptr()), text.data(), text.size());
    return made;
}

// A value's text: bytes when storedBytes is set, else a str as Utf8Object
// makes it, copied as it is when asciiOnly says it holds ASCII only.
inline pybind11::object TextObject(std::string_view text, bool storedBytes, bool asciiOnly) {
    // Shorter texts are decoded: Python hands out its one shared object for
    // the empty str and for each one-character str.
    constexpr size_t kShortestCopiedText = 2;
    if (storedBytes) {
        return MadeObject(
            PyBytes_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
    }
    if (asciiOnly && text.size() >= kShortestCopiedText) return AsciiObject(text);
    return Utf8Object(text);
}

}  // namespace zazid::python
