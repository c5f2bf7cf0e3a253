// The failure the package raises as zazid.Error: a file that cannot be read,
// or a damaged record under on_damage="error". The message starts with the
// file's name and says why.
#pragma once

#include <stdexcept>

namespace zazid::python {

class ReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace zazid::python
