// Keeps a mapped file that another process shortens from ending this one.
// A touch of a mapped page that lies past the end of its file raises SIGBUS;
// for a guarded map the handler puts zero pages over the map from that page
// to its end, notes that the map lost bytes, and returns, so the touch reads
// zeros and the reader runs on to where its owner asks whether the map lost
// bytes and reports the file as changed while it was read. Any other SIGBUS
// goes to the handler that was there before, or ends the process as it
// would have without this one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zazid::host {

// A guard for one map; a guard that got no slot (all are in use) guards
// nothing and tells so by guarding().
class MappingGuard {
public:
    // Guards the map of size bytes at start, a page boundary.
    MappingGuard(const uint8_t *start, size_t size);
    ~MappingGuard();
    MappingGuard(const MappingGuard &) = delete;
    MappingGuard &operator=(const MappingGuard &) = delete;

    bool guarding() const { return slot_ >= 0; }
    // Whether a touch of the map found its file shorter than the map.
    bool lostBytes() const;

private:
    int slot_ = -1;
};

}  // namespace zazid::host
