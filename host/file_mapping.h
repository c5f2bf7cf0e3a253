// A read-only view of a whole file's bytes, mapped into memory, through
// which the reading API checks the file's structure and values.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "zazid/host/result.h"

namespace zazid::host {

class FileMapping {
public:
    // Maps the file at path; the message names what failed.
    static Result<std::unique_ptr<FileMapping>> Map(const std::string &path);

    ~FileMapping();
    FileMapping(const FileMapping &) = delete;
    FileMapping &operator=(const FileMapping &) = delete;

    std::span<const uint8_t> bytes() const { return {data_, size_}; }

private:
    FileMapping(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    const uint8_t *data_;
    size_t size_;
};

}  // namespace zazid::host
