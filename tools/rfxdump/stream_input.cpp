#include "tools/rfxdump/stream_input.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace zazid::rfxdump {
namespace {

constexpr size_t kFirstRoom = 64 * 1024;

// One read into the room left, retried after a signal; its result.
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

host::Result<std::vector<uint8_t>> ReadStream(int descriptor, const std::string &name,
                                              uint64_t most) {
    std::vector<uint8_t> bytes;
    size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (filled == most) break;
            // Doubled, but never past `most`, so a stream at the limit takes
            // no more memory than the limit.
            const uint64_t room = std::max<uint64_t>(kFirstRoom, uint64_t{bytes.size()} * 2);
            try {
                bytes.resize(static_cast<size_t>(std::min(room, most)));
            } catch (const std::bad_alloc &) {
                return host::Error{host::ErrorCode::NotReadable,
                                   "cannot read " + name + ": not enough memory to hold " +
                                       std::to_string(filled) + " bytes and more"};
            }
        }
        const ssize_t got = ReadSome(descriptor, bytes.data() + filled, bytes.size() - filled);
        if (got < 0) return ReadFailed(name);
        if (got == 0) {
            bytes.resize(filled);
            return bytes;
        }
        filled += static_cast<size_t>(got);
    }
    // At the limit: one more byte tells whether the stream ends here.
    uint8_t probe = 0;
    const ssize_t more = ReadSome(descriptor, &probe, 1);
    if (more < 0) return ReadFailed(name);
    if (more == 0) return bytes;
    return host::Error{host::ErrorCode::TooLargeForFilter,
                       name + ": holds more than " + std::to_string(most) +
                           " bytes, the most a database file can hold; not read further"};
}

}  // namespace zazid::rfxdump
