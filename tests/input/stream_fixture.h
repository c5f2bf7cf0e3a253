// A stream with a small buffer over a call-counting in-memory file whose
// bytes are all different, so every byte read shows where it came from.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "host/testing/instrumented_file.h"
#include "input/stream.h"
#include "zazid/filter.h"

namespace zazid::streamtest {

// The host calls made, slot by slot.
struct HostCalls {
    int64_t query = 0, tell = 0, seek = 0, tell64 = 0, seek64 = 0, read = 0;
    bool operator==(const HostCalls &) const = default;
};

inline void PrintTo(const HostCalls &c, std::ostream *out) {
    *out << "{query " << c.query << ", tell " << c.tell << ", seek " << c.seek << ", tell64 "
         << c.tell64 << ", seek64 " << c.seek64 << ", read " << c.read << "}";
}

// One refill through the 64-bit pair, with or without a host seek.
inline HostCalls Refill64(int64_t seeks = 0) { return {1, 0, 0, 1, seeks, 1}; }
// One refill through the 32-bit pair.
inline HostCalls Refill32(int64_t seeks = 0) { return {1, 1, seeks, 0, 0, 1}; }

inline HostCalls operator*(int64_t times, HostCalls c) {
    return {times * c.query, times * c.tell,   times * c.seek,
            times * c.tell64, times * c.seek64, times * c.read};
}

inline HostCalls operator+(HostCalls a, HostCalls b) {
    return {a.query + b.query,   a.tell + b.tell,     a.seek + b.seek,
            a.tell64 + b.tell64, a.seek64 + b.seek64, a.read + b.read};
}

inline uint8_t ByteAt(int64_t position) { return static_cast<uint8_t>(0x40 + position); }

inline std::vector<uint8_t> Content(int size) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < size; ++i) bytes.push_back(ByteAt(i));
    return bytes;
}

class StreamTest : public ::testing::Test {
protected:
    static constexpr uint32_t kCapacity = 8;
    static constexpr int kFileSize = 20;  // two full windows and a short one

    StreamTest() {
        stream.host = file.hostFile();
        stream.buffer = buffer.data();
        stream.capacity = kCapacity;
    }

    HostCalls Calls() const {
        using host::FileSlot;
        return {file.calls(FileSlot::Query), file.calls(FileSlot::Tell),
                file.calls(FileSlot::Seek),  file.calls(FileSlot::Tell64),
                file.calls(FileSlot::Seek64), file.calls(FileSlot::Read)};
    }

    uint32_t Tell() {
        uint32_t position = 0xDEADBEEF;
        EXPECT_EQ(VwStreamTell(&stream, &position), 0);
        return position;
    }

    // Reads count bytes and checks that they are the file's bytes from start.
    void ExpectBytes(int64_t start, int count) {
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(RfxGetByte(&stream), ByteAt(start + i)) << "byte " << start + i;
        }
    }

    // Moves the host behind the stream's back.
    void MoveHost(uint32_t position) {
        ASSERT_EQ(file.hostFile()->seek(file.hostFile(), HOST_FILE_SEEK_SET, position), 0);
        file.resetCounts();
    }

    host::InstrumentedFile file{Content(kFileSize)};
    std::vector<uint8_t> buffer = std::vector<uint8_t>(kCapacity);
    RfxStream stream{};
};

}  // namespace zazid::streamtest
