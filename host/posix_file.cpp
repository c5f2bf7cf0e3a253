// A HostFile over a POSIX file descriptor: lseek for positioning, read for
// data, both 32-bit and 64-bit positioning served.
#include "host/posix_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <limits>
#include <type_traits>

namespace zazid::host {
namespace {

constexpr int32_t kFailed = 1;
// Answer to the 64-bit query when the 64-bit pair is not offered.
constexpr int32_t kNo64BitPositioning = 1;

int SeekWhence(int32_t mode) {
    switch (mode) {
        case HOST_FILE_SEEK_SET: return SEEK_SET;
        case 1: return SEEK_CUR;
        case HOST_FILE_SEEK_END: return SEEK_END;
        default: return -1;
    }
}

int32_t SeekTo(int fd, int32_t mode, off_t offset) {
    const int whence = SeekWhence(mode);
    if (whence < 0) return kFailed;
    return lseek(fd, offset, whence) < 0 ? kFailed : 0;
}

}  // namespace

PosixFile::PosixFile(const std::string &path, bool offer64) : offer64_(offer64) {
    file_ = HostFile{};
    file_.read = &PosixFile::Read;
    file_.seek = &PosixFile::Seek;
    file_.tell = &PosixFile::Tell;
    file_.query = &PosixFile::Query;
    if (offer64_) {
        file_.seek64 = &PosixFile::Seek64;
        file_.tell64 = &PosixFile::Tell64;
    }
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) error_ = errno;
}

PosixFile::~PosixFile() {
    if (fd_ >= 0) close(fd_);
}

PosixFile *PosixFile::FromHostFile(HostFile *file) {
    static_assert(std::is_standard_layout_v<PosixFile>);
    return reinterpret_cast<PosixFile *>(file);
}

// Reads until count bytes are in or the file ends, so a short delivery
// means the end of the file.
int32_t PosixFile::Read(HostFile *file, void *buffer, uint32_t count, uint32_t *got) {
    PosixFile *self = FromHostFile(file);
    auto *bytes = static_cast<unsigned char *>(buffer);
    uint32_t delivered = 0;
    while (delivered < count) {
        const ssize_t n = read(self->fd_, bytes + delivered, count - delivered);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            self->error_ = errno;
            *got = 0;
            return kFailed;
        }
        if (n == 0) break;
        delivered += static_cast<uint32_t>(n);
    }
    *got = delivered;
    return 0;
}

int32_t PosixFile::Seek(HostFile *file, int32_t mode, uint32_t offset) {
    PosixFile *self = FromHostFile(file);
    // From the start the offset is unsigned; otherwise a signed distance.
    const off_t distance = mode == HOST_FILE_SEEK_SET
                               ? static_cast<off_t>(offset)
                               : static_cast<off_t>(static_cast<int32_t>(offset));
    return SeekTo(self->fd_, mode, distance);
}

int32_t PosixFile::Tell(HostFile *file, uint32_t *position) {
    PosixFile *self = FromHostFile(file);
    const off_t at = lseek(self->fd_, 0, SEEK_CUR);
    if (at < 0 || at > static_cast<off_t>(std::numeric_limits<uint32_t>::max())) return kFailed;
    *position = static_cast<uint32_t>(at);
    return 0;
}

int32_t PosixFile::Query(HostFile *file, int32_t request, void * /*argument*/) {
    PosixFile *self = FromHostFile(file);
    if (request != HOST_FILE_QUERY_64BIT) return kFailed;
    return self->offer64_ ? 0 : kNo64BitPositioning;
}

int32_t PosixFile::Seek64(HostFile *file, int32_t mode, int64_t offset) {
    PosixFile *self = FromHostFile(file);
    return SeekTo(self->fd_, mode, static_cast<off_t>(offset));
}

int32_t PosixFile::Tell64(HostFile *file, int64_t *position) {
    PosixFile *self = FromHostFile(file);
    const off_t at = lseek(self->fd_, 0, SEEK_CUR);
    if (at < 0) return kFailed;
    *position = static_cast<int64_t>(at);
    return 0;
}

}  // namespace zazid::host
