// A HostFile over bytes in memory.
#include "zazid/host/memory_file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>

namespace zazid::host {
namespace {

// Status of a call that failed.
constexpr int32_t kFailed = 1;

// The position that mode and offset select, or -1 when it lies before the
// start of the file or is not representable.
int64_t SeekTarget(int32_t mode, int64_t offset, uint64_t current, uint64_t size) {
    int64_t base = 0;
    if (mode == HOST_FILE_SEEK_SET) {
        base = 0;
    } else if (mode == HOST_FILE_SEEK_CUR) {
        base = static_cast<int64_t>(current);
    } else if (mode == HOST_FILE_SEEK_END) {
        base = static_cast<int64_t>(size);
    } else {
        return -1;
    }
    int64_t target = 0;
    if (__builtin_add_overflow(base, offset, &target) || target < 0) return -1;
    return target;
}

}  // namespace

MemoryFile::MemoryFile() { bindSlots(); }

MemoryFile::MemoryFile(std::vector<uint8_t> bytes) : owned_(std::move(bytes)), bytes_(owned_) {
    bindSlots();
}

MemoryFile MemoryFile::Borrowing(std::span<const uint8_t> bytes) {
    MemoryFile file;
    file.bytes_ = bytes;
    return file;
}

MemoryFile::MemoryFile(MemoryFile &&other) noexcept
    : owned_(std::move(other.owned_)), position_(other.position_),
      lastReadEnd_(other.lastReadEnd_), lastPiece_(other.lastPiece_) {
    // A moved vector keeps its storage, so owned bytes stay where they were.
    bytes_ = other.bytes_;
    other.bytes_ = {};
    bindSlots();
}

void MemoryFile::bindSlots() {
    file_ = HostFile{};
    file_.read = &MemoryFile::Read;
    file_.seek = &MemoryFile::Seek;
    file_.tell = &MemoryFile::Tell;
    file_.query = &MemoryFile::Query;
    file_.seek64 = &MemoryFile::Seek64;
    file_.tell64 = &MemoryFile::Tell64;
}

MemoryFile::MemoryFile(const uint8_t *data, size_t size)
    : MemoryFile(std::vector<uint8_t>(data, data + size)) {}

MemoryFile *MemoryFile::FromHostFile(HostFile *file) {
    static_assert(std::is_standard_layout_v<MemoryFile>);
    return reinterpret_cast<MemoryFile *>(file);
}

uint32_t MemoryFile::pieceFor(uint32_t count) {
    if (count >= bytes_.size()) return count;
    uint32_t piece = kFirstPiece;
    if (position_ == lastReadEnd_ && lastPiece_ >= kFirstPiece) {
        // Doubled only while that stays below count, so it cannot overflow.
        piece = lastPiece_ > count / 2 ? count : lastPiece_ * 2;
    }
    lastPiece_ = std::min(piece, count);
    return lastPiece_;
}

// The state is settled before the copy, which is the last step, so that
// nothing has to be kept across it.
int32_t MemoryFile::Read(HostFile *file, void *buffer, uint32_t count, uint32_t *got) {
    MemoryFile *self = FromHostFile(file);
    const uint64_t size = self->bytes_.size();
    const uint64_t position = self->position_;
    const uint64_t available = position < size ? size - position : 0;
    const uint32_t delivered =
        static_cast<uint32_t>(std::min<uint64_t>(available, self->pieceFor(count)));
    self->position_ = position + delivered;
    self->lastReadEnd_ = position + delivered;
    *got = delivered;
    if (delivered > 0) std::memcpy(buffer, self->bytes_.data() + position, delivered);
    return 0;
}

int32_t MemoryFile::Seek(HostFile *file, int32_t mode, uint32_t offset) {
    MemoryFile *self = FromHostFile(file);
    // From the start the offset is unsigned; from the end or the current
    // position it is a signed distance, so it can reach back.
    const int64_t distance = mode == HOST_FILE_SEEK_SET
                                 ? static_cast<int64_t>(offset)
                                 : static_cast<int64_t>(static_cast<int32_t>(offset));
    const int64_t target = SeekTarget(mode, distance, self->position_, self->bytes_.size());
    if (target < 0) return kFailed;
    self->position_ = static_cast<uint64_t>(target);
    return 0;
}

int32_t MemoryFile::Tell(HostFile *file, uint32_t *position) {
    MemoryFile *self = FromHostFile(file);
    if (self->position_ > std::numeric_limits<uint32_t>::max()) return kFailed;
    *position = static_cast<uint32_t>(self->position_);
    return 0;
}

int32_t MemoryFile::Query(HostFile * /*file*/, int32_t request, void * /*argument*/) {
    return request == HOST_FILE_QUERY_64BIT ? 0 : kFailed;
}

int32_t MemoryFile::Seek64(HostFile *file, int32_t mode, int64_t offset) {
    MemoryFile *self = FromHostFile(file);
    const int64_t target = SeekTarget(mode, offset, self->position_, self->bytes_.size());
    if (target < 0) return kFailed;
    self->position_ = static_cast<uint64_t>(target);
    return 0;
}

int32_t MemoryFile::Tell64(HostFile *file, int64_t *position) {
    *position = static_cast<int64_t>(FromHostFile(file)->position_);
    return 0;
}

}  // namespace zazid::host
