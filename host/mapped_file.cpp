#include "zazid/host/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zazid::host {
namespace {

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
    if (size == 0) return std::unique_ptr<MappedFile>(new MappedFile(std::vector<uint8_t>{}));
    if (size <= kReadWholeLimit) {
        std::vector<uint8_t> bytes;
        if (!ReadWhole(fd.get(), bytes, size)) return NotReadable("cannot read it: ");
        return std::unique_ptr<MappedFile>(new MappedFile(std::move(bytes)));
    }
    void *mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (mapped == MAP_FAILED) return NotReadable("cannot map it: ");
    return std::unique_ptr<MappedFile>(new MappedFile(static_cast<const uint8_t *>(mapped), size));
}

MappedFile::MappedFile(const uint8_t *mapped, size_t size)
    : mapped_(mapped), mappedSize_(size),
      served_(MemoryFile::Borrowing(std::span<const uint8_t>(mapped, size))) {}

MappedFile::MappedFile(std::vector<uint8_t> read) : served_(std::move(read)) {}

MappedFile::~MappedFile() {
    if (mapped_ != nullptr) munmap(const_cast<uint8_t *>(mapped_), mappedSize_);
}

}  // namespace zazid::host
