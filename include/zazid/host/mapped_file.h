// A HostFile served from a read-only memory map of a file. A refill of the
// filter's buffer copies from the map, and seek and tell only compute, so
// once the file is mapped no call of the filter costs a system call, in
// whichever direction it moves through the file. The mapped bytes can be
// lent out whole (bytes()) to checks that look at the file's structure.
// Files of up to kReadWholeLimit bytes are read into memory in one call
// instead: for them the map costs more (mmap, munmap and a page fault per
// page) than the read.
//
// The map follows the file: another process that shortens the file while it
// is mapped makes a later touch of the lost pages end this process with
// SIGBUS, as it does for every reader that maps files.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "zazid/host/export.h"
#include "zazid/host/memory_file.h"
#include "zazid/host/result.h"
#include "zazid/host_file.h"

namespace zazid::host {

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

private:
    MappedFile(const uint8_t *mapped, size_t size);
    explicit MappedFile(std::vector<uint8_t> read);

    const uint8_t *mapped_ = nullptr;  // null for a file read whole
    size_t mappedSize_ = 0;
    MemoryFile served_;
};

}  // namespace zazid::host
