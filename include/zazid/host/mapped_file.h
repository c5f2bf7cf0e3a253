// A HostFile served from a read-only memory map of a file. A refill of the
// filter's buffer copies from the map, and seek and tell only compute, so
// once the file is mapped no call of the filter costs a system call, in
// whichever direction it moves through the file. The mapped bytes can be
// lent out whole (bytes()) to checks that look at the file's structure.
// Files of up to kReadWholeLimit bytes are read into memory in one call
// instead: for them the map costs more (mmap, munmap and a page fault per
// page) than the read.
//
// The map follows the file. Another process that shortens the file while it
// is mapped would make a later touch of the lost pages end this process with
// SIGBUS: the map is guarded (host/mapping_guard.h), so the lost pages read
// as zeros instead, and changedSinceOpened() tells (a file is read whole
// where no guard is free, 4096 maps being guarded already). It also tells
// when the file's size, modification or change time is no longer what it
// was when it was opened: the bytes read may then be a mix of two versions.
// The file stays open for that as long as this object.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zazid/host/export.h"
#include "zazid/host/memory_file.h"
#include "zazid/host/result.h"
#include "zazid/host_file.h"

namespace zazid::host {

class MappingGuard;

class ZAZID_HOST_API MappedFile {
public:
    static constexpr size_t kReadWholeLimit = 64 * 1024;

    // Maps the regular file at path. The message of the error says why it
    // cannot be read (without the path, which the caller adds).
    static Result<std::unique_ptr<MappedFile>> Open(const std::string &path);
    ~MappedFile();
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    HostFile *hostFile() { return served_.hostFile(); }

    // The whole file; valid as long as this object.
    std::span<const uint8_t> bytes() const { return served_.bytes(); }

    // Why the bytes served may not be the file's as it was when opened (it
    // was shortened, written or replaced in place since), or nothing.
    std::optional<Error> changedSinceOpened() const;

private:
    MappedFile(int descriptor, const struct stat &opened, const uint8_t *mapped, size_t size,
               std::unique_ptr<MappingGuard> guard);
    MappedFile(int descriptor, const struct stat &opened, std::vector<uint8_t> read);

    int descriptor_ = -1;  // kept open, to see whether the file changed
    // The file's size and times when it was opened.
    int64_t size_ = 0;
    struct timespec modified_{};
    struct timespec changed_{};
    const uint8_t *mapped_ = nullptr;  // null for a file read whole
    size_t mappedSize_ = 0;
    std::unique_ptr<MappingGuard> guard_;
    MemoryFile served_;
};

}  // namespace zazid::host
