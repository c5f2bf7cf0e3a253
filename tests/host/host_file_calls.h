// Calls on a HostFile for the tests of its implementations: a file of
// numbered bytes, and reads and tells that report what they got.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "zazid/host_file.h"

namespace zazid::host {

inline std::vector<uint8_t> Bytes(int count) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < count; ++i) bytes.push_back(static_cast<uint8_t>(i + 1));
    return bytes;
}

// Reads up to count bytes; the status and what was delivered.
struct ReadResult {
    int32_t status;
    std::vector<uint8_t> bytes;
    uint32_t claimed;
};

inline ReadResult ReadFrom(HostFile *file, uint32_t count) {
    std::vector<uint8_t> buffer(count, 0xEE);
    uint32_t got = 0xDEAD;
    const int32_t status = file->read(file, buffer.data(), count, &got);
    const uint32_t kept = std::min(got, count);
    return {status, std::vector<uint8_t>(buffer.begin(), buffer.begin() + kept), got};
}

inline uint32_t Tell32(HostFile *file) {
    uint32_t position = 0xDEAD;
    EXPECT_EQ(file->tell(file, &position), 0);
    return position;
}

}  // namespace zazid::host
