// The Python objects of texts: a str of decoded text, or the stored bytes.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <string_view>

namespace zazid::python {

// A str of UTF-8 text. Decoded texts are UTF-8 already; with the "raw"
// encoding they may not be, and each byte that is not keeps its value as a
// lone surrogate. Throws error_already_set when Python cannot make it.
pybind11::object Utf8Object(std::string_view text);

// A value's text: bytes when storedBytes is set, else a str as Utf8Object
// makes it, copied as it is when asciiOnly says it holds ASCII only.
// Throws error_already_set when Python cannot make it.
pybind11::object TextObject(std::string_view text, bool storedBytes, bool asciiOnly);

}  // namespace zazid::python
