// A HostFile over bytes in memory, counting every call and failing the calls
// it is told to fail; the calls it lets through go to a MemoryFile.
#include "host/testing/instrumented_file.h"

#include <algorithm>
#include <type_traits>

namespace zazid::host {
namespace {

// Status of a call that failed.
constexpr int32_t kFailed = 1;

// Null stands for a call that no fault strikes. A ShortRead or ZeroRead set on a slot other than
// Read is not an error either, so that call goes through as usual.
bool IsError(const FileFault *fault) { return fault != nullptr && fault->kind == FaultKind::Error; }

}  // namespace

InstrumentedFile::InstrumentedFile(std::vector<uint8_t> bytes) : inner_(std::move(bytes)) {
    file_ = HostFile{};
    file_.read = &InstrumentedFile::Read;
    file_.seek = &InstrumentedFile::Seek;
    file_.tell = &InstrumentedFile::Tell;
    file_.query = &InstrumentedFile::Query;
    file_.seek64 = &InstrumentedFile::Seek64;
    file_.tell64 = &InstrumentedFile::Tell64;
}

InstrumentedFile::InstrumentedFile(const uint8_t *data, size_t size)
    : InstrumentedFile(std::vector<uint8_t>(data, data + size)) {}

// The cast holds because file_ is the first member of a standard-layout class, so both share one
// address. A virtual function, for example, would break that layout and stop the build here. The
// pointer must come from hostFile().
InstrumentedFile *InstrumentedFile::FromHostFile(HostFile *file) {
    static_assert(std::is_standard_layout_v<InstrumentedFile>);
    return reinterpret_cast<InstrumentedFile *>(file);
}

// An absent slot is null, not a function that fails, so a caller has to test the pointer before
// calling through it.
void InstrumentedFile::setSeek64Present(bool present) {
    file_.seek64 = present ? &InstrumentedFile::Seek64 : nullptr;
}

void InstrumentedFile::setTell64Present(bool present) {
    file_.tell64 = present ? &InstrumentedFile::Tell64 : nullptr;
}

void InstrumentedFile::addFault(const FileFault &fault) { faults_.push_back(fault); }

int64_t InstrumentedFile::totalCalls() const {
    int64_t total = 0;
    for (const int64_t count : counts_) total += count;
    return total;
}

// Faults match against these counts, so a reset also restarts their numbering: a fault on call 2
// that has already struck strikes again on the second call after the reset.
void InstrumentedFile::resetCounts() { std::fill(std::begin(counts_), std::end(counts_), 0); }

// Counting comes first, so struck calls are counted too. With callNumber 3, a plain fault strikes
// call 3 alone, a sticky one calls 3, 4 and onwards. Where several match, the one added first
// wins. The pointer leads into faults_, so adding or clearing faults invalidates it.
const FileFault *InstrumentedFile::countCall(FileSlot slot) {
    const int64_t call = ++counts_[static_cast<int>(slot)];
    for (const FileFault &fault : faults_) {
        if (fault.slot != slot) continue;
        if (call == fault.callNumber || (fault.sticky && call > fault.callNumber)) return &fault;
    }
    return nullptr;
}

int32_t InstrumentedFile::Read(HostFile *file, void *buffer, uint32_t count, uint32_t *got) {
    InstrumentedFile *self = FromHostFile(file);
    const FileFault *fault = self->countCall(FileSlot::Read);
    if (IsError(fault)) {
        // A failing read copies nothing but still claims a count, so a
        // caller that keeps the count of a failed read shows it.
        *got = count;
        return kFailed;
    }
    // The inner file is not called, so its position stays put and a later read can still deliver
    // the bytes.
    if (fault != nullptr && fault->kind == FaultKind::ZeroRead) {
        *got = 0;
        return 0;
    }
    if (fault != nullptr && fault->kind == FaultKind::ShortRead) {
        // The fault can only lower the count: with bytes at 4, a request for 10 becomes 4 and a
        // request for 3 stays 3.
        count = std::min(count, fault->bytes);
    }
    return self->inner()->read(self->inner(), buffer, count, got);
}

int32_t InstrumentedFile::Seek(HostFile *file, int32_t mode, uint32_t offset) {
    InstrumentedFile *self = FromHostFile(file);
    // A struck seek never reaches the inner file, which keeps its old position.
    if (IsError(self->countCall(FileSlot::Seek))) return kFailed;
    return self->inner()->seek(self->inner(), mode, offset);
}

int32_t InstrumentedFile::Tell(HostFile *file, uint32_t *position) {
    InstrumentedFile *self = FromHostFile(file);
    if (IsError(self->countCall(FileSlot::Tell))) return kFailed;
    return self->inner()->tell(self->inner(), position);
}

int32_t InstrumentedFile::Query(HostFile *file, int32_t request, void * /*argument*/) {
    InstrumentedFile *self = FromHostFile(file);
    if (IsError(self->countCall(FileSlot::Query))) return kFailed;
    // Requests other than the 64-bit one fail even when no fault is set.
    return request == HOST_FILE_QUERY_64BIT ? self->queryAnswer_ : kFailed;
}

int32_t InstrumentedFile::Seek64(HostFile *file, int32_t mode, int64_t offset) {
    InstrumentedFile *self = FromHostFile(file);
    if (IsError(self->countCall(FileSlot::Seek64))) return kFailed;
    return self->inner()->seek64(self->inner(), mode, offset);
}

int32_t InstrumentedFile::Tell64(HostFile *file, int64_t *position) {
    InstrumentedFile *self = FromHostFile(file);
    if (IsError(self->countCall(FileSlot::Tell64))) return kFailed;
    return self->inner()->tell64(self->inner(), position);
}

}  // namespace zazid::host
