// A growable byte area in which every byte a reader will look at is written
// once. Writing a different value where one was already written means two
// readings of the file would need different bytes at one position, which no
// file can satisfy: that throws. Bytes no reader looks at can be written
// "softly" and only land where nothing else was written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zazid::testkit {

class ByteCanvas {
public:
    // Writes value at offset; throws std::invalid_argument naming what when
    // another value is already there.
    void put(int32_t offset, uint8_t value, const std::string &what);
    // Little-endian 16-bit word at offset, offset + 1.
    void putWord(int32_t offset, uint16_t value, const std::string &what);
    // A byte no reader looks at: it is written only where no other byte was.
    void putSoft(int32_t offset, uint8_t value);

    // One past the highest offset written, softly or not.
    uint32_t extent() const;
    // The bytes, soft ones applied, zero where nothing was written.
    std::vector<uint8_t> bytes() const;

private:
    void growTo(int32_t offset);

    std::vector<uint8_t> bytes_;
    std::vector<bool> written_;
    struct SoftByte {
        int32_t offset;
        uint8_t value;
    };
    std::vector<SoftByte> soft_;
    uint32_t softExtent_ = 0;
};

}  // namespace zazid::testkit
