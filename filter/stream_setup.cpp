// Making and releasing the buffered stream over the host's I/O object. The
// stream and its buffer come from the process heap; the buffer size from the
// host's option 112.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "filter/export.h"
#include "filter/output_binding.h"
#include "filter/proc.h"
#include "input/stream.h"
#include "zazid/filter.h"

namespace zazid {
namespace {

constexpr uint32_t kDefaultBufferBytes = 2048;
constexpr uint32_t kBytesPerKilobyte = 1024;
// Option values from here on would give a byte count beyond 32 bits.
constexpr uint32_t kFirstOversizedKilobytes = UINT32_MAX / kBytesPerKilobyte + 1;
// The option service's value area.
constexpr uint32_t kOptionAreaBytes = 16;

// The buffer size option 112 asks for, or the default when the host has no
// such option or its value gives no usable byte count (0, or more than 32
// bits hold).
uint32_t BufferBytes() {
    alignas(uint32_t) unsigned char area[kOptionAreaBytes] = {};
    uint32_t areaBytes = kOptionAreaBytes;
    if (UTGetGlobalOption(RFX_OPTION_BUFFER_KB, area, &areaBytes) != 0) return kDefaultBufferBytes;
    uint32_t kilobytes = 0;
    std::memcpy(&kilobytes, area, sizeof kilobytes);
    if (kilobytes == 0 || kilobytes >= kFirstOversizedKilobytes) return kDefaultBufferBytes;
    return kilobytes * kBytesPerKilobyte;
}

// A zero-filled stream with a zero-filled buffer, or null when either cannot
// be had (nothing then stays allocated).
RfxStream *NewStream(HostFile *file, uint32_t capacity) {
    auto *stream = static_cast<RfxStream *>(std::calloc(1, sizeof(RfxStream)));
    if (stream == nullptr) return nullptr;
    auto *buffer = static_cast<uint8_t *>(std::calloc(1, capacity));
    if (buffer == nullptr) {
        std::free(stream);
        return nullptr;
    }
    stream->host = file;
    stream->buffer = buffer;
    stream->capacity = capacity;
    return stream;
}

}  // namespace
}  // namespace zazid

static_assert(zazid::kFirstOversizedKilobytes == 4194304);

extern "C" {

RFX_EXPORT void VwLocalUp(HostFile *file, RfxStream **streamOut, RfxProc *proc) {
    // A stream that could not be handed out would only leak.
    if (streamOut != nullptr) *streamOut = zazid::NewStream(file, zazid::BufferBytes());
    if (proc != nullptr) zazid::RfxDefaultRoutines(proc);
}

RFX_EXPORT void VwLocalDown(RfxStream *stream, HostFile **fileOut) {
    HostFile *file = nullptr;
    if (stream != nullptr) {
        file = stream->host;
        std::free(stream->buffer);
        std::free(stream);
    }
    if (fileOut != nullptr) *fileOut = file;
}

}  // extern "C"
