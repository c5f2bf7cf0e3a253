#include "zazid/host/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <type_traits>

namespace zazid::host {
namespace {

constexpr int32_t kFailed = 1;

// Closes the descriptor when the map is made or the attempt given up: the
// map does not need it.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The whole file of `size` bytes, read from its start; false when a read
// failed or the file turned out shorter.
bool ReadWhole(int fd, std::vector<uint8_t> &bytes, size_t size) {
    bytes.resize(size);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fd, bytes.data() + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;  // shortened while it was read
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

Error NotReadable(const char *what) {
    return Error{ErrorCode::NotReadable, std::string(what) + std::strerror(errno)};
}

}  // namespace

Result<std::unique_ptr<MappedFile>> MappedFile::Open(const std::string &path) {
    // Non-blocking, so that a FIFO given by mistake is refused below instead
    // of waiting for a writer.
    const Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        if (errno == ENOENT) return Error{ErrorCode::NoSuchFile, "no such file"};
        return NotReadable("cannot open it: ");
    }
    struct stat status{};
    if (fstat(fd.get(), &status) != 0) return NotReadable("cannot read it: ");
    if (S_ISDIR(status.st_mode)) {
        return Error{ErrorCode::NotRegularFile, "is a directory, not a database file"};
    }
    if (!S_ISREG(status.st_mode)) return Error{ErrorCode::NotRegularFile, "is not a regular file"};
    const auto size = static_cast<size_t>(status.st_size);
    if (size == 0) return std::unique_ptr<MappedFile>(new MappedFile(nullptr, 0));
    if (size <= kReadWholeLimit) {
        std::vector<uint8_t> bytes;
        if (!ReadWhole(fd.get(), bytes, size)) return NotReadable("cannot read it: ");
        return std::unique_ptr<MappedFile>(new MappedFile(std::move(bytes)));
    }
    void *mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (mapped == MAP_FAILED) return NotReadable("cannot map it: ");
    return std::unique_ptr<MappedFile>(new MappedFile(static_cast<const uint8_t *>(mapped), size));
}

MappedFile::MappedFile(const uint8_t *data, size_t size) : data_(data), size_(size) {
    file_ = HostFile{};
    file_.read = &MappedFile::Read;
    file_.seek = &MappedFile::Seek;
    file_.tell = &MappedFile::Tell;
    file_.query = &MappedFile::Query;
    file_.seek64 = &MappedFile::Seek64;
    file_.tell64 = &MappedFile::Tell64;
}

MappedFile::MappedFile(std::vector<uint8_t> read) : MappedFile(nullptr, read.size()) {
    read_ = std::move(read);
    data_ = read_.data();
}

MappedFile::~MappedFile() {
    if (read_.empty() && data_ != nullptr) munmap(const_cast<uint8_t *>(data_), size_);
}

MappedFile *MappedFile::FromHostFile(HostFile *file) {
    static_assert(std::is_standard_layout_v<MappedFile>);
    return reinterpret_cast<MappedFile *>(file);
}

int32_t MappedFile::moveTo(int32_t mode, int64_t offset) {
    int64_t origin = 0;
    switch (mode) {
    case HOST_FILE_SEEK_SET: origin = 0; break;
    case HOST_FILE_SEEK_CUR: origin = static_cast<int64_t>(position_); break;
    case HOST_FILE_SEEK_END: origin = static_cast<int64_t>(size_); break;
    default: return kFailed;
    }
    int64_t target = 0;
    if (__builtin_add_overflow(origin, offset, &target) || target < 0) return kFailed;
    position_ = static_cast<uint64_t>(target);
    return 0;
}

int32_t MappedFile::Read(HostFile *file, void *buffer, uint32_t count, uint32_t *got) {
    MappedFile *self = FromHostFile(file);
    const uint64_t available = self->position_ < self->size_ ? self->size_ - self->position_ : 0;
    const auto delivered = static_cast<uint32_t>(std::min<uint64_t>(available, count));
    if (delivered > 0) std::memcpy(buffer, self->data_ + self->position_, delivered);
    self->position_ += delivered;
    *got = delivered;
    return 0;
}

int32_t MappedFile::Seek(HostFile *file, int32_t mode, uint32_t offset) {
    // From the start the offset is unsigned; otherwise a signed distance.
    const int64_t distance = mode == HOST_FILE_SEEK_SET ? int64_t{offset}
                                                        : int64_t{static_cast<int32_t>(offset)};
    return FromHostFile(file)->moveTo(mode, distance);
}

int32_t MappedFile::Tell(HostFile *file, uint32_t *position) {
    const uint64_t at = FromHostFile(file)->position_;
    if (at > std::numeric_limits<uint32_t>::max()) return kFailed;
    *position = static_cast<uint32_t>(at);
    return 0;
}

int32_t MappedFile::Query(HostFile *, int32_t request, void *) {
    return request == HOST_FILE_QUERY_64BIT ? 0 : kFailed;
}

int32_t MappedFile::Seek64(HostFile *file, int32_t mode, int64_t offset) {
    return FromHostFile(file)->moveTo(mode, offset);
}

int32_t MappedFile::Tell64(HostFile *file, int64_t *position) {
    const uint64_t at = FromHostFile(file)->position_;
    if (at > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return kFailed;
    *position = static_cast<int64_t>(at);
    return 0;
}

}  // namespace zazid::host
