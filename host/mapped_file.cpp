/*
 * Opens a database file read-only and serves its bytes through a MemoryFile, from a guarded memory
 * map when the file is large and from a copy otherwise. Open checks the file type, picks one of
 * the two ways and falls back to the copy when no guard is free. The descriptor and the size and
 * times seen at opening are kept, so that changedSinceOpened can compare them later. A reader
 * should ask it after reading, since bytes lost from a map read as zeros.
 */
#include "zazid/host/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/mapping_guard.h"
#include "host/open_error.h"

namespace zazid::host {
namespace {

// Closes the descriptor unless it is handed on to the MappedFile.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    // A negative value means the open failed or release() handed the descriptor on, so nothing is
    // closed twice.
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// The whole file of `size` bytes, read from its start; false when a read
// failed (errno set) or the file turned out shorter (errno 0).
bool ReadWhole(int fd, std::vector<uint8_t> &bytes, size_t size) {
    bytes.resize(size);
    // One pread may deliver less than asked, so the loop goes on from the bytes already there. A
    // size of 0 succeeds without reading.
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fd, bytes.data() + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        // Reaching the end does not set errno, so it is cleared here for Open to tell a shortened
        // file from a failed read.
        if (n == 0) errno = 0;  // shortened while it was read
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Takes the reason from errno, so it has to be called before anything else can overwrite it.
Error NotReadable(const char *what) {
    return Error{ErrorCode::NotReadable, std::string(what) + std::strerror(errno)};
}

Error ChangedWhileRead() {
    return Error{ErrorCode::ChangedWhileRead,
                 "changed while it was read (shortened, written or replaced in place): the "
                 "bytes read are not one version of the file"};
}

bool SameTime(const struct timespec &a, const struct timespec &b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

Result<std::unique_ptr<MappedFile>> MappedFile::Open(const std::string &path) {
    // Non-blocking, so that a FIFO given by mistake is refused below instead
    // of waiting for a writer.
    Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return OpenFailure(errno);
    struct stat status{};
    // Asks about the open descriptor, not the path, so the file checked is the one that is read
    // even if the path is replaced meanwhile.
    if (fstat(fd.get(), &status) != 0) return NotReadable("cannot read it: ");
    if (S_ISDIR(status.st_mode)) {
        return Error{ErrorCode::NotRegularFile, "is a directory, not a database file"};
    }
    if (!S_ISREG(status.st_mode)) return Error{ErrorCode::NotRegularFile, "is not a regular file"};
    const auto size = static_cast<size_t>(status.st_size);
    // An empty file goes the other way, which matters because mmap refuses a length of 0.
    if (size > kReadWholeLimit) {
        void *mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
        if (mapped == MAP_FAILED) return NotReadable("cannot map it: ");
        const auto *start = static_cast<const uint8_t *>(mapped);
        auto guard = std::make_unique<MappingGuard>(start, size);
        if (guard->guarding()) {
            return std::unique_ptr<MappedFile>(
                new MappedFile(fd.release(), status, start, size, std::move(guard)));
        }
        // No guard left for one more map: read whole, which needs none.
        guard.reset();
        // The guard is gone by now, so its slot cannot claim an address range that is about to be
        // freed.
        munmap(mapped, size);
    }
    std::vector<uint8_t> bytes;
    if (!ReadWhole(fd.get(), bytes, size)) {
        if (errno == 0) return ChangedWhileRead();
        return NotReadable("cannot read it: ");
    }
    return std::unique_ptr<MappedFile>(new MappedFile(fd.release(), status, std::move(bytes)));
}

// Takes over the descriptor and the map; served_ only borrows the mapped bytes, so they must stay
// mapped while it is read.
MappedFile::MappedFile(int descriptor, const struct stat &opened, const uint8_t *mapped,
                       size_t size, std::unique_ptr<MappingGuard> guard)
    : descriptor_(descriptor), size_(opened.st_size), modified_(opened.st_mtim),
      changed_(opened.st_ctim), mapped_(mapped), mappedSize_(size), guard_(std::move(guard)),
      served_(MemoryFile::Borrowing(std::span<const uint8_t>(mapped, size))) {}

// The bytes belong to served_ and there is no guard, so later changes show only in the file's
// status.
MappedFile::MappedFile(int descriptor, const struct stat &opened, std::vector<uint8_t> read)
    : descriptor_(descriptor), size_(opened.st_size), modified_(opened.st_mtim),
      changed_(opened.st_ctim), served_(std::move(read)) {}

MappedFile::~MappedFile() {
    // Unguarded before it is unmapped: the address range may be reused.
    guard_.reset();
    if (mapped_ != nullptr) munmap(const_cast<uint8_t *>(mapped_), mappedSize_);
    if (descriptor_ >= 0) close(descriptor_);
}

// A map that lost bytes counts as changed whatever the status says now, and so does a status that
// cannot be read. The change time also catches a write whose modification time was set back, but a
// mere change of permissions moves it too.
std::optional<Error> MappedFile::changedSinceOpened() const {
    if (guard_ && guard_->lostBytes()) return ChangedWhileRead();
    struct stat now{};
    if (descriptor_ < 0 || fstat(descriptor_, &now) != 0) return ChangedWhileRead();
    if (now.st_size != size_ || !SameTime(now.st_mtim, modified_) ||
        !SameTime(now.st_ctim, changed_)) {
        return ChangedWhileRead();
    }
    return std::nullopt;
}

}  // namespace zazid::host
