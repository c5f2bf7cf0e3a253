// Preloaded into a reader (LD_PRELOAD) to change its input at a known
// moment: right after the reader maps the file named by
// ZAZID_TEST_CHANGE_INPUT, the file is changed as ZAZID_TEST_CHANGE says:
//   shorten  cut to ZAZID_TEST_CHANGE_TO bytes, so the map's later pages lie
//            past the end of the file
//   rewrite  its bytes written again in place, the same size, its last byte
//            changed
// once per process. The map is made by a system call of its own, so that
// finding the next mmap (dlsym) cannot recurse into this one.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<bool> changed{false};

bool NamesTheInput(int fd, const char *input) {
    char link[PATH_MAX];
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(proc.c_str(), link, sizeof link - 1);
    if (length <= 0) return false;
    link[length] = '\0';
    char wanted[PATH_MAX];
    return realpath(input, wanted) != nullptr && std::strcmp(link, wanted) == 0;
}

void Rewrite(const char *input) {
    const int fd = open(input, O_RDWR | O_CLOEXEC);
    if (fd < 0) return;
    const off_t size = lseek(fd, 0, SEEK_END);
    char last = 0;
    if (size > 0 && pread(fd, &last, 1, size - 1) == 1) {
        last = static_cast<char>(last ^ 0x20);
        if (pwrite(fd, &last, 1, size - 1) != 1) abort();
    }
    close(fd);
}

void ChangeIfWanted(int fd) {
    const char *input = getenv("ZAZID_TEST_CHANGE_INPUT");
    const char *how = getenv("ZAZID_TEST_CHANGE");
    if (input == nullptr || how == nullptr || changed.load() || !NamesTheInput(fd, input)) return;
    if (changed.exchange(true)) return;
    if (std::strcmp(how, "shorten") == 0) {
        const char *to = getenv("ZAZID_TEST_CHANGE_TO");
        if (truncate(input, to == nullptr ? 0 : std::atoll(to)) != 0) abort();
    } else if (std::strcmp(how, "rewrite") == 0) {
        Rewrite(input);
    }
}

}  // namespace

extern "C" void *mmap(void *address, size_t length, int protection, int flags, int fd,
                      off_t offset) {
    // syscall() sets errno and gives -1 on failure, MAP_FAILED's value.
    void *mapped = reinterpret_cast<void *>(
        syscall(SYS_mmap, address, length, protection, flags, fd, offset));
    if (mapped == MAP_FAILED) return MAP_FAILED;
    if (fd >= 0 && (flags & MAP_ANONYMOUS) == 0) ChangeIfWanted(fd);
    return mapped;
}
