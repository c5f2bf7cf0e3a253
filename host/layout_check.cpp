#include "host/layout_check.h"

#include <string>

namespace zazid::host {
namespace {

constexpr uint64_t kFieldBlockNumberOffset = 26;  // in the file header
constexpr uint64_t kBlockHeaderSize = 4;
constexpr uint64_t kBlockExponentOffset = 1;
constexpr uint64_t kBlockNumberOffset = 2;
constexpr uint64_t kFieldCountOffset = 13;   // in the field-definition block
constexpr uint64_t kFirstFieldEntryOffset = 19;
// Exponents from 16 on end the filter's walk; 15 is the largest block.
constexpr uint8_t kFirstImpossibleExponent = 16;

uint16_t LittleEndianWord(const uint8_t *bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

bool ReadExactly(const ByteReader &read, uint64_t offset, uint8_t *into, size_t size) {
    return read(offset, into, size) == size;
}

// The position of the block numbered `wanted`, walking the chain from the
// end of the header as the filter does; 0 when the chain does not hold it.
uint64_t FindBlock(uint64_t fileSize, const ByteReader &read, uint16_t wanted) {
    uint64_t position = kFileHeaderSize;
    while (position + kBlockHeaderSize <= fileSize) {
        uint8_t header[kBlockHeaderSize];
        if (!ReadExactly(read, position, header, sizeof header)) return 0;
        const uint8_t exponent = header[kBlockExponentOffset];
        if (exponent >= kFirstImpossibleExponent) return 0;
        if (LittleEndianWord(header + kBlockNumberOffset) == wanted) return position;
        position += kSmallestBlockSize << exponent;
    }
    return 0;
}

}  // namespace

Result<LayoutFacts> CheckLayout(uint64_t fileSize, const ByteReader &read) {
    if (fileSize < kFileHeaderSize + kSmallestBlockSize) {
        return Error{ErrorCode::Truncated,
                     "too short to be a Reflex 2.0 database (" + std::to_string(fileSize) +
                         " bytes; a database has a " + std::to_string(kFileHeaderSize) +
                         "-byte header and blocks of at least " +
                         std::to_string(kSmallestBlockSize) + " bytes)",
                     fileSize};
    }
    uint8_t word[2];
    if (!ReadExactly(read, kFieldBlockNumberOffset, word, sizeof word)) {
        return Error{ErrorCode::NotReadable, "cannot read the file header", kFieldBlockNumberOffset};
    }
    const uint16_t fieldBlockNumber = LittleEndianWord(word);
    LayoutFacts facts;
    facts.fieldBlockPos = FindBlock(fileSize, read, fieldBlockNumber);
    if (facts.fieldBlockPos == 0) {
        return Error{ErrorCode::NotADatabase,
                     "not a Reflex 2.0 database: it has no field-definition block (block " +
                         std::to_string(fieldBlockNumber) + " is not in its chain of blocks)",
                     kFieldBlockNumberOffset};
    }
    if (facts.fieldBlockPos + kFirstFieldEntryOffset > fileSize ||
        !ReadExactly(read, facts.fieldBlockPos + kFieldCountOffset, word, sizeof word)) {
        return Error{ErrorCode::Truncated,
                     "the field-definition block at offset " + std::to_string(facts.fieldBlockPos) +
                         " is cut short by the end of the file",
                     facts.fieldBlockPos};
    }
    facts.fieldCount = LittleEndianWord(word);
    return facts;
}

}  // namespace zazid::host
