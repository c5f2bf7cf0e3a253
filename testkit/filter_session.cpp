/*
 * Drives a filter through its entry points over a file built from the given bytes. Construction
 * makes the instance record before the stream, because localUp takes that record; open, section,
 * read and readRecord then pass the two handles on and return the entry point's result unchanged.
 * The entry points are held by reference, so they must outlive the session.
 */
#include "testkit/filter_session.h"

#include <utility>

#include "host/services.h"

namespace zazid::testkit {

FilterSession::FilterSession(const host::FilterEntryPoints &entry, std::vector<uint8_t> bytes,
                             std::optional<uint32_t> bufferKilobytes)
    : entry_(entry), file_(std::move(bytes)) {
    proc_ = entry_.allocProc();
    if (bufferKilobytes.has_value()) {
        // Lives to the end of this branch, so the option covers just the localUp call below.
        const host::ScopedThreadBufferOption buffer(*bufferKilobytes);
        entry_.localUp(file_.hostFile(), &stream_, proc_);
    } else {
        entry_.localUp(file_.hostFile(), &stream_, proc_);
    }
}

FilterSession::FilterSession(const host::FilterEntryPoints &entry, const uint8_t *data,
                             size_t size, std::optional<uint32_t> bufferKilobytes)
    : FilterSession(entry, std::vector<uint8_t>(data, data + size), bufferKilobytes) {}

FilterSession::~FilterSession() {
    if (!released_) release();
}

HostFile *FilterSession::release() {
    // Set first so that the destructor does not free the handles again.
    released_ = true;
    entry_.freeProc(proc_);
    // Stays null if localDown hands nothing back.
    HostFile *handedBack = nullptr;
    entry_.localDown(stream_, &handedBack);
    return handedBack;
}

int32_t FilterSession::open(void *into) {
    return entry_.streamOpen(stream_, nullptr, nullptr, into, proc_);
}

int32_t FilterSession::section() { return entry_.streamSection(stream_, proc_); }

int32_t FilterSession::read() { return entry_.streamRead(stream_, proc_); }

int32_t FilterSession::readRecord(uint32_t position) {
    return entry_.streamReadRecord(stream_, position, proc_);
}

uint32_t FilterSession::tell() {
    uint32_t position = 0;
    entry_.streamTell(stream_, &position);
    return position;
}

}  // namespace zazid::testkit
