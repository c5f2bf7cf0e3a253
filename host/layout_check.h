// A light check of a database file's header and block chain, made by the
// host from the bytes themselves before it hands the file to the filter. The
// filter does not validate files; this check gives a person a clear reason
// when a file is plainly not a Reflex 2.0 database.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "zazid/host/result.h"

namespace zazid::host {

// Reads up to size bytes at offset into `into`; gives the number read.
using ByteReader = std::function<size_t(uint64_t offset, uint8_t *into, size_t size)>;

struct LayoutFacts {
    uint64_t fieldBlockPos = 0;
    uint16_t fieldCount = 0;  // as stored, before the filter's own check
};

// The bytes before the block chain, and the smallest block.
inline constexpr uint64_t kFileHeaderSize = 2048;
inline constexpr uint64_t kSmallestBlockSize = 1024;
// The filter's tables: at most this many fields.
inline constexpr uint16_t kMostFields = 250;

Result<LayoutFacts> CheckLayout(uint64_t fileSize, const ByteReader &read);

}  // namespace zazid::host
