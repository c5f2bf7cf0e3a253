// The temporary files of a run that have a name, so that a signal can
// remove every one of them before the process ends.
//
// Files are created and renamed into place under the registry's lock; once
// RemoveAllAndExit has taken the lock it never gives it back, so no thread
// can create or commit a file after the clean-up.
#pragma once

#include <fcntl.h>

#include <mutex>
#include <set>
#include <string>

namespace zazid::rfxdump {

class TemporaryFiles {
public:
    static TemporaryFiles &Instance();

    // openat(directory, name, O_RDWR | O_CREAT | O_EXCL | ...) with the file
    // listed under `path` (the directory's path joined with name); -1 and
    // errno on failure. Open for reading too, as a database writer reads
    // back its pages.
    int create(int directory, const std::string &name, const std::string &path);
    // Runs `rename` (which takes the file from its temporary name) and then
    // drops `path` from the list, under the lock.
    template <typename Rename>
    auto settle(const std::string &path, Rename rename) {
        std::lock_guard lock(mutex_);
        auto result = rename();
        paths_.erase(path);
        return result;
    }
    // Runs `step` under the lock, so that a signal's clean-up waits until it
    // is done (an output written in place is never left half copied).
    template <typename Step>
    auto uninterrupted(Step step) {
        std::lock_guard lock(mutex_);
        return step();
    }
    // Drops `path` from the list after the caller removed the file.
    void forget(const std::string &path);

    // Removes every listed file and ends the process with `status`.
    [[noreturn]] void RemoveAllAndExit(int status);

private:
    std::mutex mutex_;
    std::set<std::string> paths_;
};

}  // namespace zazid::rfxdump
