// The failure the package raises as zazid.Error: a file that cannot be read,
// or a damaged record under on_damage="error". The message starts with the
// file's name and says why; the code names the reason ("truncated", "damaged",
// ...) and the offset, when known, is where in the file the fault lies.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "zazid/host/result.h"

namespace zazid::python {

class ReadError : public std::runtime_error {
public:
    explicit ReadError(const std::string &message, std::string code = "unspecified",
                       std::optional<uint64_t> offset = std::nullopt)
        : std::runtime_error(message), code_(std::move(code)), offset_(offset) {}
    explicit ReadError(const host::Error &error)
        : ReadError(error.message, std::string(host::ErrorCodeName(error.code)), error.offset) {}

    const std::string &code() const { return code_; }
    const std::optional<uint64_t> &offset() const { return offset_; }

private:
    std::string code_;
    std::optional<uint64_t> offset_;
};

}  // namespace zazid::python
