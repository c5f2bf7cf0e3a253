// A HostFile over a byte buffer in memory, its own or borrowed. It serves
// 32-bit and 64-bit positioning; a position past the end reads as end of
// file.
//
// A read that asks for at least the whole file delivers all it asks for. A
// smaller read delivers in paced pieces: at most kFirstPiece bytes where it
// does not go on from the end of the read before, and twice the piece before
// (up to what it asks for) where it does. The filter's buffer is such a read:
// it refills where the next byte it wants lies, and reads a file larger than
// its buffer mostly backwards, a record at a time, so a refill after a move
// would copy a whole buffer of which it takes a few dozen bytes. A paced
// piece holds a whole short text or a usual record, and bytes read straight
// through come in pieces that double.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "zazid/host/export.h"
#include "zazid/host_file.h"

namespace zazid::host {

class ZAZID_HOST_API MemoryFile {
public:
    static constexpr uint32_t kFirstPiece = 256;

    explicit MemoryFile(std::vector<uint8_t> bytes);
    MemoryFile(const uint8_t *data, size_t size);
    // Over bytes that stay the caller's and must outlive this object.
    static MemoryFile Borrowing(std::span<const uint8_t> bytes);
    MemoryFile(MemoryFile &&other) noexcept;
    MemoryFile(const MemoryFile &) = delete;
    MemoryFile &operator=(const MemoryFile &) = delete;

    // The object to hand to VwLocalUp.
    HostFile *hostFile() { return &file_; }

    // Recovers the MemoryFile from a HostFile made by it.
    static MemoryFile *FromHostFile(HostFile *file);

    uint64_t position() const { return position_; }
    std::span<const uint8_t> bytes() const { return bytes_; }

private:
    static int32_t Read(HostFile *file, void *buffer, uint32_t count, uint32_t *got);
    static int32_t Seek(HostFile *file, int32_t mode, uint32_t offset);
    static int32_t Tell(HostFile *file, uint32_t *position);
    static int32_t Query(HostFile *file, int32_t request, void *argument);
    static int32_t Seek64(HostFile *file, int32_t mode, int64_t offset);
    static int32_t Tell64(HostFile *file, int64_t *position);

    MemoryFile();
    void bindSlots();
    // How many bytes a read that asks for count delivers, at most.
    uint32_t pieceFor(uint32_t count);

    HostFile file_;  // first member: FromHostFile relies on it
    std::vector<uint8_t> owned_;
    std::span<const uint8_t> bytes_;  // owned_, or the borrowed bytes
    uint64_t position_ = 0;
    uint64_t lastReadEnd_ = UINT64_MAX;  // where the last read left the position
    uint32_t lastPiece_ = 0;
};

}  // namespace zazid::host
