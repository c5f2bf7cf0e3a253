// The stream operations of the entry table: tell and seek on the buffered
// stream, and open, section and record reads on the per-file state, each
// with the routines and user words of its instance record.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "filter/export.h"
#include "filter/output_calls.h"
#include "filter/proc.h"
#include "input/stream.h"
#include "reflex/operations.h"
#include "zazid/filter.h"

namespace zazid {
namespace {

// The host's file record: the format word (the format code in its low byte)
// and the display name. Fixed bytes; see docs/compatibility.md, "Fixed
// structure layouts".
constexpr uint64_t kFileRecordFormat = 0x000101000000007AULL;
static_assert((kFileRecordFormat & 0xFF) == RFX_FORMAT_CODE);

void FillFileRecord(void *fileRecord) {
    if (fileRecord == nullptr) return;
    // By byte offsets: the host's record need not be aligned.
    auto *bytes = static_cast<uint8_t *>(fileRecord);
    const uint64_t format = kFileRecordFormat;
    std::memcpy(bytes + offsetof(RfxFileRecord, format), &format, sizeof format);
    std::memcpy(bytes + offsetof(RfxFileRecord, displayName), VwRfxId.displayName,
                sizeof VwRfxId.displayName);
}

}  // namespace
}  // namespace zazid

extern "C" {

RFX_EXPORT int32_t VwStreamTell(RfxStream *stream, uint32_t *position) {
    *position = zazid::RfxTellPosition(stream);
    return 0;
}

RFX_EXPORT int32_t VwStreamSeek(RfxStream *stream, const uint32_t *position) {
    return zazid::RfxBufSeek(stream, *position, HOST_FILE_SEEK_SET);
}

// The file record is filled whatever the result.
RFX_EXPORT int32_t VwStreamOpen(RfxStream *stream, void * /*unused1*/, void * /*unused2*/,
                                void *fileRecord, RfxProc *proc) {
    zazid::FillFileRecord(fileRecord);
    return zazid::OpenDatabase(proc->state, stream) ? RFX_OPEN_OK : RFX_OPEN_TOO_LARGE;
}

// The section reads through the stream the open recorded.
RFX_EXPORT int32_t VwStreamSection(RfxStream * /*stream*/, RfxProc *proc) {
    zazid::SendSection(proc->state, zazid::OutputOf(proc));
    return 0;
}

// The record is read through the stream the open or the loop recorded.
RFX_EXPORT int32_t VwStreamReadRecord(RfxStream * /*stream*/, uint32_t position, RfxProc *proc) {
    return zazid::ReadRecord(proc->state, position, zazid::OutputOf(proc));
}

RFX_EXPORT int32_t VwStreamRead(RfxStream *stream, RfxProc *proc) {
    zazid::ReadAllRecords(proc->state, stream, zazid::OutputOf(proc));
    return 0;
}

}  // extern "C"
