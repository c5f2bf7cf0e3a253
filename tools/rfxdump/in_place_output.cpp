/*
 * Replaces a file's contents through its descriptor instead of by a rename, so the file keeps its
 * inode, owner and mode. Opening the existing file leaves its contents alone; they are cut only
 * when CopyOver starts, once the scratch file has been filled. Failures come back as -1 with errno
 * set, or as the errno value itself.
 */
#include "tools/rfxdump/in_place_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace zazid::rfxdump {
namespace {

constexpr mode_t kScratchMode = 0600;
constexpr std::string_view kScratchTemplate = ".rfxdump.tmp-XXXXXX";
constexpr size_t kCopyBufferSize = 256 * 1024;

// Writes all `size` bytes of `bytes`, however many calls it takes.
int WriteAll(int target, const char *bytes, size_t size) {
    while (size > 0) {
        const ssize_t written = write(target, bytes, size);
        // A signal before anything was written is no failure. A short write just moves on: 100 of
        // 256 bytes taken leaves 156 for the next round.
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return 0;
}

}  // namespace

int OpenExistingForWriting(int directory, const std::string &name) {
    // O_NONBLOCK: a FIFO put under the name meanwhile must not hang the open.
    const int descriptor =
        openat(directory, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return -1;
    struct stat status {};
    // Asks about the open descriptor, not the name, so the answer is for the very file that will
    // be written.
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        // Set after close(), which may change errno itself.
        errno = EACCES;
        return -1;
    }
    return descriptor;
}

int OpenScratchFile(std::string &directory) {
    std::error_code error;
    directory = std::filesystem::temp_directory_path(error).string();
    if (error) directory = "/tmp";
    int descriptor = open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, kScratchMode);
    // EOPNOTSUPP comes from a file system without unnamed files, EISDIR from a kernel that does
    // not know the flag. Any other error would stop a named file too and is returned with its
    // errno.
    if (descriptor >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) return descriptor;
    // No unnamed files there: a private name, removed at once.
    std::string name = (std::filesystem::path(directory) / kScratchTemplate).string();
    // mkostemp writes the chosen letters into `name`, which unlink then needs.
    descriptor = mkostemp(name.data(), O_CLOEXEC);
    if (descriptor >= 0) unlink(name.c_str());
    return descriptor;
}

int CopyOver(int source, int target) {
    // Cutting a file does not move its write position, so that is set to the start separately.
    if (ftruncate(target, 0) != 0 || lseek(target, 0, SEEK_SET) != 0) return errno;
    const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kCopyBufferSize);
    off_t offset = 0;
    for (;;) {
        // Reads at its own offset, since the source's position may still be at its end from being
        // written.
        const ssize_t got = pread(source, buffer.get(), kCopyBufferSize, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return 0;
        if (const int error = WriteAll(target, buffer.get(), static_cast<size_t>(got)); error != 0) {
            return error;
        }
        offset += got;
    }
}

}  // namespace zazid::rfxdump
