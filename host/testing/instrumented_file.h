// A HostFile over a byte buffer in memory, for tests, fuzzing and benchmarks.
//
// It counts every slot call and can make a chosen call fail, deliver fewer
// bytes than asked or deliver none, so the stream's behaviour can be tested
// exactly. By default it answers the 64-bit query with 0 and serves seek64
// and tell64; both can be switched off. Calls that no fault strikes go to a
// MemoryFile over the same bytes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "zazid/host/memory_file.h"
#include "zazid/host_file.h"

namespace zazid::host {

enum class FileSlot { Read, Seek, Tell, Query, Seek64, Tell64 };
inline constexpr int kFileSlotCount = 6;

enum class FaultKind {
    Error,      // the call returns a non-zero status; a read copies nothing
                // but writes the count asked for, which its caller must drop
    ShortRead,  // a read delivers only `bytes` bytes (status 0)
    ZeroRead,   // a read delivers 0 bytes (status 0), as at end of file
};

struct FileFault {
    FileSlot slot = FileSlot::Read;
    int64_t callNumber = 1;  // which call of that slot, counted from 1
    FaultKind kind = FaultKind::Error;
    uint32_t bytes = 0;      // for ShortRead
    bool sticky = false;     // also every later call of that slot
};

class InstrumentedFile {
public:
    explicit InstrumentedFile(std::vector<uint8_t> bytes);
    InstrumentedFile(const uint8_t *data, size_t size);
    InstrumentedFile(const InstrumentedFile &) = delete;
    InstrumentedFile &operator=(const InstrumentedFile &) = delete;

    // The object to hand to VwLocalUp.
    HostFile *hostFile() { return &file_; }

    // Recovers the InstrumentedFile from a HostFile made by it.
    static InstrumentedFile *FromHostFile(HostFile *file);

    // 64-bit positioning: the answer to request 24 and whether the two
    // 64-bit slots are present (null when absent).
    void setQueryAnswer(int32_t status) { queryAnswer_ = status; }
    void setSeek64Present(bool present);
    void setTell64Present(bool present);

    void addFault(const FileFault &fault);
    void clearFaults() { faults_.clear(); }

    int64_t calls(FileSlot slot) const { return counts_[static_cast<int>(slot)]; }
    int64_t totalCalls() const;
    void resetCounts();

    uint64_t position() const { return inner_.position(); }
    std::span<const uint8_t> bytes() const { return inner_.bytes(); }

private:
    static int32_t Read(HostFile *file, void *buffer, uint32_t count, uint32_t *got);
    static int32_t Seek(HostFile *file, int32_t mode, uint32_t offset);
    static int32_t Tell(HostFile *file, uint32_t *position);
    static int32_t Query(HostFile *file, int32_t request, void *argument);
    static int32_t Seek64(HostFile *file, int32_t mode, int64_t offset);
    static int32_t Tell64(HostFile *file, int64_t *position);

    // The fault that applies to this call of the slot, if any; counts the call.
    const FileFault *countCall(FileSlot slot);
    HostFile *inner() { return inner_.hostFile(); }

    HostFile file_;  // first member: FromHostFile relies on it
    MemoryFile inner_;
    int32_t queryAnswer_ = 0;
    int64_t counts_[kFileSlotCount] = {};
    std::vector<FileFault> faults_;
};

}  // namespace zazid::host
