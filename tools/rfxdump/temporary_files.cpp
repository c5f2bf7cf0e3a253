/*
 * Keeps a mutex-guarded set of paths that create fills and forget shrinks; RemoveAllAndExit
 * unlinks whatever is still listed.
 */
#include "tools/rfxdump/temporary_files.h"

#include <unistd.h>

namespace zazid::rfxdump {
namespace {

constexpr mode_t kNewFileMode = 0666;  // less the umask, which the kernel applies

}  // namespace

TemporaryFiles &TemporaryFiles::Instance() {
    static TemporaryFiles instance;
    return instance;
}

int TemporaryFiles::create(int directory, const std::string &name, const std::string &path) {
    std::lock_guard lock(mutex_);
    // O_EXCL makes the call fail when the name already exists, so a file that was there before is
    // not listed and later unlinked.
    const int descriptor =
        openat(directory, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    if (descriptor >= 0) paths_.insert(path);
    return descriptor;
}

void TemporaryFiles::forget(const std::string &path) {
    std::lock_guard lock(mutex_);
    paths_.erase(path);
}

void TemporaryFiles::RemoveAllAndExit(int status) {
    mutex_.lock();  // held until the process ends
    for (const std::string &path : paths_) unlink(path.c_str());
    // _exit skips static destructors, so the mutex is not destroyed while still locked.
    _exit(status);
}

}  // namespace zazid::rfxdump
