#include "tools/rfxdump/stream_input.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace zazid::rfxdump {
namespace {

constexpr size_t kPiece = 64 * 1024;

// One read of up to `room` bytes, retried after a signal; its result.
ssize_t ReadSome(int descriptor, uint8_t *into, size_t room) {
    for (;;) {
        const ssize_t got = read(descriptor, into, room);
        if (got >= 0 || errno != EINTR) return got;
    }
}

host::Error ReadFailed(const std::string &name) {
    return host::Error{host::ErrorCode::NotReadable,
                       "cannot read " + name + ": " + std::string(std::strerror(errno))};
}

}  // namespace

// The bytes come in pieces appended to reserved room, which doubles but
// never passes `most`: no byte of the room is written before it is read, so
// the memory held is what was read, and twice that at most while the room
// moves.
host::Result<std::vector<uint8_t>> ReadStream(int descriptor, const std::string &name,
                                              uint64_t most) {
    std::vector<uint8_t> bytes;
    uint8_t piece[kPiece];
    for (;;) {
        const uint64_t left = most - bytes.size();
        // At the limit, one byte more tells whether the stream ends there.
        const ssize_t got = ReadSome(descriptor, piece, left == 0 ? 1 : std::min<uint64_t>(left, kPiece));
        if (got < 0) return ReadFailed(name);
        if (got == 0) return bytes;
        if (left == 0) break;
        const size_t needed = bytes.size() + static_cast<size_t>(got);
        if (needed > bytes.capacity()) {
            const uint64_t room = std::max<uint64_t>(needed, uint64_t{bytes.capacity()} * 2);
            try {
                bytes.reserve(static_cast<size_t>(std::min(room, most)));
            } catch (const std::bad_alloc &) {
                return host::Error{host::ErrorCode::NotReadable,
                                   "cannot read " + name + ": not enough memory to hold " +
                                       std::to_string(bytes.size()) + " bytes and more"};
            }
        }
        bytes.insert(bytes.end(), piece, piece + got);
    }
    return host::Error{host::ErrorCode::TooLargeForFilter,
                       "holds more than " + std::to_string(most) +
                           " bytes, the most a database file can hold; not read further"}
        .within(name);
}

}  // namespace zazid::rfxdump
