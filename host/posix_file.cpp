// A HostFile over a POSIX file descriptor, both 32-bit and 64-bit positioning
// served. The position lives in the object: seek and tell only compute, and
// read is a pread from it.
#include "zazid/host/posix_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <limits>
#include <type_traits>

#include "host/open_error.h"

namespace zazid::host {
namespace {

constexpr int32_t kFailed = 1;
// Answer to the 64-bit query when the 64-bit pair is not offered.
constexpr int32_t kNo64BitPositioning = 1;
// The furthest position a seek may reach: a read of up to 4 GB from there
// still ends at a representable position.
constexpr int64_t kLastPosition =
    std::numeric_limits<int64_t>::max() - std::numeric_limits<uint32_t>::max();

}  // namespace

Result<std::unique_ptr<PosixFile>> PosixFile::Open(const std::string &path, bool offer64) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return OpenFailure(errno);
    return std::unique_ptr<PosixFile>(new PosixFile(fd, offer64));
}

PosixFile::PosixFile(int descriptor, bool offer64) : fd_(descriptor), offer64_(offer64) {
    file_ = HostFile{};
    file_.read = &PosixFile::Read;
    file_.seek = &PosixFile::Seek;
    file_.tell = &PosixFile::Tell;
    file_.query = &PosixFile::Query;
    if (offer64_) {
        file_.seek64 = &PosixFile::Seek64;
        file_.tell64 = &PosixFile::Tell64;
    }
}

PosixFile::~PosixFile() {
    if (fd_ >= 0) close(fd_);
}

PosixFile *PosixFile::FromHostFile(HostFile *file) {
    static_assert(std::is_standard_layout_v<PosixFile>);
    return reinterpret_cast<PosixFile *>(file);
}

int32_t PosixFile::moveTo(int32_t mode, int64_t offset) {
    int64_t origin = 0;
    switch (mode) {
    case HOST_FILE_SEEK_SET: origin = 0; break;
    case HOST_FILE_SEEK_CUR: origin = position_; break;
    case HOST_FILE_SEEK_END: {
        struct stat status{};
        if (fstat(fd_, &status) != 0) return kFailed;
        origin = status.st_size;
        break;
    }
    default: return kFailed;
    }
    // origin lies in 0..kLastPosition, so neither test overflows.
    if ((offset > 0 && origin > kLastPosition - offset) || origin + offset < 0) return kFailed;
    position_ = origin + offset;
    return 0;
}

// Reads until count bytes are in or the file ends, so a short delivery
// means the end of the file.
int32_t PosixFile::Read(HostFile *file, void *buffer, uint32_t count, uint32_t *got) {
    PosixFile *self = FromHostFile(file);
    auto *bytes = static_cast<unsigned char *>(buffer);
    uint32_t delivered = 0;
    while (delivered < count) {
        const ssize_t n = pread(self->fd_, bytes + delivered, count - delivered,
                                static_cast<off_t>(self->position_ + delivered));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *got = 0;
            return kFailed;
        }
        if (n == 0) break;
        delivered += static_cast<uint32_t>(n);
    }
    self->position_ += delivered;
    *got = delivered;
    return 0;
}

int32_t PosixFile::Seek(HostFile *file, int32_t mode, uint32_t offset) {
    // From the start the offset is unsigned; otherwise a signed distance.
    const int64_t distance = mode == HOST_FILE_SEEK_SET ? int64_t{offset}
                                                        : int64_t{static_cast<int32_t>(offset)};
    return FromHostFile(file)->moveTo(mode, distance);
}

int32_t PosixFile::Tell(HostFile *file, uint32_t *position) {
    const int64_t at = FromHostFile(file)->position_;
    if (at > int64_t{std::numeric_limits<uint32_t>::max()}) return kFailed;
    *position = static_cast<uint32_t>(at);
    return 0;
}

int32_t PosixFile::Query(HostFile *file, int32_t request, void * /*argument*/) {
    PosixFile *self = FromHostFile(file);
    if (request != HOST_FILE_QUERY_64BIT) return kFailed;
    return self->offer64_ ? 0 : kNo64BitPositioning;
}

int32_t PosixFile::Seek64(HostFile *file, int32_t mode, int64_t offset) {
    return FromHostFile(file)->moveTo(mode, offset);
}

int32_t PosixFile::Tell64(HostFile *file, int64_t *position) {
    *position = FromHostFile(file)->position_;
    return 0;
}

}  // namespace zazid::host
