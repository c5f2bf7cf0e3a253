// Refilling and seeking the buffered input stream.
//
// The buffer window is bufPos up to bufPos + filled. A seek inside it moves
// only the cursor; a seek outside empties the buffer and positions the host,
// and the next byte read refills from there. Before every refill the host is
// asked for its position, and it is moved only when it is not already where
// the buffer must continue: the exact calls of docs/compatibility.md, "Host
// calls per refill".
#include "input/stream.h"

#include "zazid/host_file.h"

namespace zazid {
namespace {

// Empties the buffer: the next byte read refills it.
void EmptyBuffer(RfxStream *stream) {
    stream->filled = 0;
    stream->remaining = 0;
}

bool UsesHost64(const HostFile *host, int32_t queryAnswer) {
    return queryAnswer == 0 && host->seek64 != nullptr && host->tell64 != nullptr;
}

// Moves the host to position through the 64-bit pair, unless it is there.
bool PositionHost64(HostFile *host, int64_t position) {
    int64_t told = 0;
    host->tell64(host, &told);  // its status does not matter: told stays 0
    if (told == position) return true;
    return host->seek64(host, HOST_FILE_SEEK_SET, position) == 0;
}

// Moves the host to position through the 32-bit pair, unless it is there.
// Positions of 2^32 and above cannot be reached this way; they are cut to
// 32 bits as the host's seek takes them.
bool PositionHost32(HostFile *host, int64_t position) {
    uint32_t told = 0;
    host->tell(host, &told);  // its status does not matter: told stays 0
    if (static_cast<int64_t>(told) == position) return true;
    return host->seek(host, HOST_FILE_SEEK_SET, static_cast<uint32_t>(position)) == 0;
}

// The most bytes one refill keeps: remaining is a signed 32-bit count. A
// larger delivery is cut here, and the next refill moves the host back to
// where the kept bytes end, so nothing is lost.
constexpr uint32_t kMaxWindow = INT32_MAX;

// The refill of RfxBufFill from `from`, where the window ends, inline in
// the seek that leads to one. The caller passes what it knows of the host
// and the window, which the compiler cannot carry across a host call.
[[gnu::always_inline]] inline int Refill(RfxStream *stream, HostFile *host, int64_t from) {
    const int32_t queryAnswer = host->query(host, HOST_FILE_QUERY_64BIT, nullptr);
    stream->bufPos = from;

    const bool positioned = UsesHost64(host, queryAnswer)
                                ? PositionHost64(host, stream->bufPos)
                                : PositionHost32(host, stream->bufPos);
    if (!positioned || host->read(host, stream->buffer, stream->capacity, &stream->filled) != 0) {
        EmptyBuffer(stream);
        return kEndOfData;
    }
    if (stream->filled == 0) {
        stream->remaining = 0;
        return kEndOfData;
    }
    // A host that claims more than it was asked for delivered at most the
    // buffer; anything beyond it was never written.
    if (stream->filled > stream->capacity) stream->filled = stream->capacity;
    if (stream->filled > kMaxWindow) stream->filled = kMaxWindow;
    stream->remaining = static_cast<int32_t>(stream->filled - 1);
    stream->cur = stream->buffer + 1;
    return stream->buffer[0];
}

}  // namespace

int RfxBufFill(RfxStream *stream) { return Refill(stream, stream->host, RfxWindowEnd(stream)); }

int RfxBufSeek(RfxStream *stream, uint32_t position, int16_t mode) {
    HostFile *host = stream->host;
    if (mode == HOST_FILE_SEEK_END) {
        if (host->seek(host, HOST_FILE_SEEK_END, position) != 0) return kEndOfData;
        uint32_t told = 0;
        if (host->tell(host, &told) != 0) return kEndOfData;
        position = told;
    }

    if (RfxSeekInWindow(stream, int64_t{position})) return 0;
    return RfxSeekOutsideWindow(stream, position);
}

int RfxSeekOutsideWindow(RfxStream *stream, uint32_t position) {
    HostFile *host = stream->host;
    EmptyBuffer(stream);
    const int32_t status = host->seek(host, HOST_FILE_SEEK_SET, position);
    stream->bufPos = int64_t{position};
    return status == 0 ? 0 : kEndOfData;
}

int RfxSeekOutsideWindowAndGetByte(RfxStream *stream, uint32_t position) {
    HostFile *host = stream->host;
    RfxSeekOutsideWindow(stream, position);
    // The buffer is empty, its window ending where it begins: RfxGetByte
    // would refill it, and the refill sets remaining whatever it finds.
    return Refill(stream, host, int64_t{position});
}

}  // namespace zazid
