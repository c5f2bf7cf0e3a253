/*
 * Maps a whole file read-only and unmaps it when the FileMapping is destroyed; a step that fails
 * returns an error with the system's reason.
 */
#include "host/file_mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zazid::host {
namespace {

// Closes the descriptor when the mapping is made (or fails): a mapping
// keeps the file's pages without it.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    // A copy would close the same descriptor twice.
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads errno, so it must directly follow the failed call; the descriptor's own close runs only
// after the message is built.
Error Failure(const std::string &what) {
    return Error{ErrorCode::NotReadable, what + ": " + std::strerror(errno)};
}

}  // namespace

Result<std::unique_ptr<FileMapping>> FileMapping::Map(const std::string &path) {
    const Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return Failure("cannot open it");
    struct stat status{};
    if (fstat(file.get(), &status) != 0) return Failure("cannot read its size");
    const auto size = static_cast<size_t>(status.st_size);
    // mmap refuses a length of 0, so an empty file becomes a null pointer with an empty span, and
    // the destructor has nothing to unmap.
    if (size == 0) return std::unique_ptr<FileMapping>(new FileMapping(nullptr, 0));
    void *data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.get(), 0);
    if (data == MAP_FAILED) return Failure("cannot map it into memory");
    return std::unique_ptr<FileMapping>(new FileMapping(static_cast<const uint8_t *>(data), size));
}

FileMapping::~FileMapping() {
    if (data_ != nullptr) munmap(const_cast<uint8_t *>(data_), size_);
}

}  // namespace zazid::host
