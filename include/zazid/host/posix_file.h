// A HostFile over a POSIX file descriptor. It serves both 32-bit and 64-bit
// positioning; whether the 64-bit pair is offered can be chosen. It keeps the
// file position itself and reads with pread, so tell and seek cost no system
// call and a refill of the filter's buffer costs one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "zazid/host/export.h"
#include "zazid/host/result.h"
#include "zazid/host_file.h"

namespace zazid::host {

class ZAZID_HOST_API PosixFile {
public:
    // Opens path for reading. The message of the error says why it cannot
    // be opened (without the path, which the caller adds), as MappedFile's.
    static Result<std::unique_ptr<PosixFile>> Open(const std::string &path, bool offer64 = true);
    ~PosixFile();
    PosixFile(const PosixFile &) = delete;
    PosixFile &operator=(const PosixFile &) = delete;

    HostFile *hostFile() { return &file_; }
    static PosixFile *FromHostFile(HostFile *file);

private:
    PosixFile(int descriptor, bool offer64);

    static int32_t Read(HostFile *file, void *buffer, uint32_t count, uint32_t *got);
    static int32_t Seek(HostFile *file, int32_t mode, uint32_t offset);
    static int32_t Tell(HostFile *file, uint32_t *position);
    static int32_t Query(HostFile *file, int32_t request, void *argument);
    static int32_t Seek64(HostFile *file, int32_t mode, int64_t offset);
    static int32_t Tell64(HostFile *file, int64_t *position);

    HostFile file_;  // first member: FromHostFile relies on it
    // Moves position_ by mode (0 from the start, 1 from here, 2 from the end).
    int32_t moveTo(int32_t mode, int64_t offset);

    int fd_ = -1;
    int64_t position_ = 0;
    bool offer64_ = true;
};

}  // namespace zazid::host
