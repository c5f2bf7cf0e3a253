#include "tools/rfxdump/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>

#include "tools/rfxdump/temporary_files.h"

namespace zazid::rfxdump {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kStandardOutputName = "-";
constexpr std::string_view kTemporaryMarker = ".tmp-";
constexpr size_t kRandomLetters = 6;
// The hidden temporary name: a dot, the final name (cut to fit), the marker
// and the random letters, all within NAME_MAX.
constexpr size_t kTemporaryNameExtra = 1 + kTemporaryMarker.size() + kRandomLetters;
constexpr size_t kLongestKeptName = NAME_MAX - kTemporaryNameExtra;
constexpr int kMostNameAttempts = 100;
constexpr int kMostSymlinkHops = 40;
constexpr mode_t kNewFileMode = 0666;  // less the umask, which the kernel applies
constexpr std::string_view kProcessFiles = "/proc/";
constexpr std::string_view kOwnDescriptors = "/proc/self/fd/";
// The stream buffer of a new file: the writers hand over text in pieces of
// about this size.
constexpr size_t kStreamBufferSize = 64 * 1024;

std::string Reason(int error) { return std::strerror(error); }

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// An output's directory as a run knows it: its real path and a descriptor
// that the outputs in it are looked up, created and linked through, so that
// no path is walked again from the root for each file.
struct Directory {
    std::string real;
    int descriptor = -1;  // kept open until the process ends
    int openError = 0;    // errno of opening it, when descriptor is -1
};

std::string Joined(const std::string &directory, const std::string &name) {
    return directory == "/" ? "/" + name : directory + "/" + name;
}

// Where a name leads once its symbolic links are followed.
struct Resolved {
    enum class Kind { Missing, Regular, Directory, Special, Descriptor } kind;
    std::string directory;  // real path of the directory that holds it
    std::string name;       // its name in that directory
    const Directory *held = nullptr;  // that directory, as the run keeps it
};

// The output's directory, made first when asked (as -d does). A batch
// writes many outputs into one directory: each is resolved and opened once
// per run. 0 and the directory's entry (which stays where it is), or the
// errno of the failure.
int FindDirectory(const fs::path &directory, bool makeMissing, const Directory *&found) {
    static std::mutex mutex;
    static std::map<std::string, Directory> known;
    std::lock_guard lock(mutex);
    if (const auto entry = known.find(directory.string()); entry != known.end()) {
        found = &entry->second;
        return 0;
    }
    if (makeMissing) {
        std::error_code ignored;
        fs::create_directories(directory, ignored);  // a failure shows below
    }
    char *path = realpath(directory.c_str(), nullptr);
    if (path == nullptr) return errno;
    Directory entry;
    entry.real = path;
    std::free(path);
    // Descriptors under /proc stand for other files; their directory is never written.
    if (!StartsWith(entry.real + "/", kProcessFiles)) {
        entry.descriptor = open(entry.real.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (entry.descriptor < 0) entry.openError = errno;
    }
    found = &known.emplace(directory.string(), std::move(entry)).first->second;
    return 0;
}

// lstat of `name` in the directory, through its descriptor where it has one.
int StatusIn(const Directory &directory, const std::string &name, const std::string &full,
             struct stat &status) {
    if (directory.descriptor >= 0) {
        return fstatat(directory.descriptor, name.c_str(), &status, AT_SYMLINK_NOFOLLOW);
    }
    return lstat(full.c_str(), &status);
}

host::Result<Resolved> Resolve(const std::string &path) {
    std::string current = path;
    for (int hop = 0; hop < kMostSymlinkHops; ++hop) {
        const fs::path asPath(current);
        const std::string name = asPath.filename().string();
        if (name.empty() || name == "." || name == "..") {
            return Resolved{Resolved::Kind::Directory, current, "", nullptr};
        }
        const fs::path parent = asPath.has_parent_path() ? asPath.parent_path() : fs::path(".");
        const Directory *directory = nullptr;
        if (const int error = FindDirectory(parent, hop == 0, directory); error != 0) {
            return host::Error{"cannot write " + path + ": " + parent.string() + ": " + Reason(error)};
        }
        if (StartsWith(directory->real + "/", kProcessFiles)) {
            return Resolved{Resolved::Kind::Descriptor, directory->real, name, directory};
        }
        const std::string full = Joined(directory->real, name);
        struct stat status {};
        if (StatusIn(*directory, name, full, status) != 0) {
            if (errno == ENOENT) return Resolved{Resolved::Kind::Missing, directory->real, name, directory};
            return host::Error{"cannot write " + path + ": " + Reason(errno)};
        }
        if (S_ISLNK(status.st_mode)) {
            std::error_code error;
            const fs::path target = fs::read_symlink(full, error);
            if (error) return host::Error{"cannot write " + path + ": " + error.message()};
            current = target.is_absolute() ? target.string() : (fs::path(directory->real) / target).string();
            continue;
        }
        using Kind = Resolved::Kind;
        const Kind kind = S_ISDIR(status.st_mode)   ? Kind::Directory
                          : S_ISREG(status.st_mode) ? Kind::Regular
                                                    : Kind::Special;
        return Resolved{kind, directory->real, name, directory};
    }
    return host::Error{"cannot write " + path + ": " + Reason(ELOOP)};
}

std::string RandomLetters() {
    static constexpr std::string_view kLetters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string letters;
    for (size_t i = 0; i < kRandomLetters; ++i) letters += kLetters[random() % kLetters.size()];
    return letters;
}

std::string TemporaryName(const std::string &finalName) {
    std::string name = ".";  // step by step, which GCC's -O3 restrict check accepts
    name += finalName.substr(0, kLongestKeptName);
    name += kTemporaryMarker;
    name += RandomLetters();
    return name;
}

// Whether unnamed files can later be linked by their /proc/self/fd name.
bool CanLinkUnnamedFiles() {
    static const bool kCan = access(kOwnDescriptors.data(), X_OK) == 0;
    return kCan;
}

std::string ExistsMessage(const std::string &name) {
    return name + " exists; not replacing it (give --overwrite to replace it)";
}

}  // namespace

host::Result<std::unique_ptr<OutputFile>> OutputFile::Open(const std::string &path,
                                                          const OutputRules &rules) {
    std::unique_ptr<OutputFile> output(new OutputFile());
    output->rules_ = rules;
    output->name_ = path;
    if (path == kStandardOutputName) {
        output->name_ = "standard output";
        output->stream_ = stdout;
        return output;
    }
    host::Result<Resolved> resolved = Resolve(path);
    if (!resolved) return resolved.error();
    using Kind = Resolved::Kind;
    if (resolved->kind == Kind::Directory) {
        return host::Error{"the output " + path +
                           " is a directory (give a file name, or --output-dir DIR)"};
    }
    if (resolved->kind != Kind::Missing && !rules.replaceExisting) {
        return host::Error{ExistsMessage(path)};
    }
    if (resolved->kind == Kind::Special || resolved->kind == Kind::Descriptor) {
        if (rules.needsPath || rules.readable) {
            return host::Error{"the output " + path + " is not a regular file, which this format needs"};
        }
        struct stat status {};
        const bool regular = stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
        // A file reached through a descriptor is shared with whoever holds
        // that descriptor: add to it, as a redirection would.
        const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | (regular ? O_APPEND : 0);
        output->descriptor_ = open(path.c_str(), flags);
        if (output->descriptor_ < 0) return host::Error{"cannot write " + path + ": " + Reason(errno)};
        output->mode_ = Mode::Direct;
    } else {
        output->directory_ = resolved->directory;
        output->finalName_ = resolved->name;
        output->directoryDescriptor_ = resolved->held->descriptor;
        if (output->directoryDescriptor_ < 0) {
            return host::Error{"cannot write " + path + ": " + output->directory_ + ": " +
                               Reason(resolved->held->openError)};
        }
        if (!rules.needsPath && rules.unnamedFiles && CanLinkUnnamedFiles()) {
            output->descriptor_ =
                openat(output->directoryDescriptor_, ".",
                       O_TMPFILE | (rules.readable ? O_RDWR : O_WRONLY) | O_CLOEXEC, kNewFileMode);
            if (output->descriptor_ >= 0) output->mode_ = Mode::Unnamed;
        }
        if (output->descriptor_ < 0) {
            // No unnamed files here: a hidden name beside the final one.
            int error = 0;
            for (int attempt = 0; attempt < kMostNameAttempts && output->descriptor_ < 0; ++attempt) {
                output->temporaryName_ = TemporaryName(output->finalName_);
                output->temporaryPath_ = Joined(output->directory_, output->temporaryName_);
                output->descriptor_ = TemporaryFiles::Instance().create(
                    output->directoryDescriptor_, output->temporaryName_, output->temporaryPath_);
                error = errno;
                if (output->descriptor_ < 0 && error != EEXIST) break;
            }
            if (output->descriptor_ < 0) {
                output->temporaryPath_.clear();
                return host::Error{"cannot create a file in " + output->directory_ + ": " +
                                   Reason(error)};
            }
            output->mode_ = Mode::Named;
        }
    }
    output->stream_ = fdopen(output->descriptor_, "wb");
    if (output->stream_ == nullptr) return host::Error{"cannot write " + path + ": " + Reason(errno)};
    if (output->mode_ != Mode::Direct) {
        // A new file: one write for a small output, and no fstat to size
        // a buffer. Pipes and terminals keep the buffering stdio gives them.
        output->streamBuffer_ = std::make_unique_for_overwrite<char[]>(kStreamBufferSize);
        setvbuf(output->stream_, output->streamBuffer_.get(), _IOFBF, kStreamBufferSize);
    }
    return output;
}

OutputFile::~OutputFile() {
    if (mode_ != Mode::StandardOutput) closeStream();
    if (!committed_ && mode_ == Mode::Named) {
        unlinkat(directoryDescriptor_, temporaryName_.c_str(), 0);
        TemporaryFiles::Instance().forget(temporaryPath_);
    }
}

void OutputFile::closeStream() {
    if (stream_ != nullptr && mode_ != Mode::StandardOutput) std::fclose(stream_);
    stream_ = nullptr;
    descriptor_ = -1;
}

std::optional<uint64_t> OutputFile::bytesSoFar() const {
    if (mode_ == Mode::StandardOutput) return std::nullopt;
    struct stat status{};
    const int got = descriptor_ >= 0 ? fstat(descriptor_, &status)
                                     : stat(temporaryPath_.c_str(), &status);
    if (got != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return static_cast<uint64_t>(status.st_size);
}

std::optional<std::string> OutputFile::failure(const std::string &what, int error) const {
    return what + " " + name_ + ": " + Reason(error);
}

// Flushes the stream and, when asked, makes its bytes durable.
std::optional<std::string> OutputFile::finishStream() {
    if (stream_ == nullptr) return std::nullopt;
    if (std::fflush(stream_) != 0 || std::ferror(stream_) != 0) {
        return failure("cannot write", errno != 0 ? errno : EIO);
    }
    // Pipes and terminals have nothing to make durable.
    if (rules_.sync && fsync(fileno(stream_)) != 0 && errno != EINVAL && errno != EROFS) {
        return failure("cannot write", errno);
    }
    return std::nullopt;
}

std::optional<std::string> OutputFile::syncPath(const std::string &path) const {
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return failure("cannot write", errno);
    const bool synced = fsync(descriptor) == 0;
    const int error = errno;
    close(descriptor);
    if (!synced) return failure("cannot write", error);
    return std::nullopt;
}

// Gives the unnamed file its name: create-or-fail, or through a hidden name
// renamed over the old file when replacing is allowed.
std::optional<std::string> OutputFile::placeUnnamed() {
    const std::string source = std::string(kOwnDescriptors) + std::to_string(descriptor_);
    const int directory = directoryDescriptor_;
    // A new name takes one link, whether or not replacing is allowed.
    if (linkat(AT_FDCWD, source.c_str(), directory, finalName_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return std::nullopt;
    }
    if (errno != EEXIST) return failure("cannot name", errno);
    if (!rules_.replaceExisting) return ExistsMessage(name_);
    int error = EEXIST;
    for (int attempt = 0; attempt < kMostNameAttempts && error == EEXIST; ++attempt) {
        const std::string hidden = TemporaryName(finalName_);
        error = TemporaryFiles::Instance().settle(Joined(directory_, hidden), [&] {
            if (linkat(AT_FDCWD, source.c_str(), directory, hidden.c_str(), AT_SYMLINK_FOLLOW) != 0) {
                return errno;
            }
            if (renameat(directory, hidden.c_str(), directory, finalName_.c_str()) != 0) {
                const int renameError = errno;
                unlinkat(directory, hidden.c_str(), 0);
                return renameError == EEXIST ? EIO : renameError;
            }
            return 0;
        });
    }
    if (error != 0) return failure("cannot name", error);
    return std::nullopt;
}

// Renames the hidden file to its final name: create-or-fail where replacing
// is not allowed (renameat2's RENAME_NOREPLACE, or a hard link where the
// file system lacks it).
std::optional<std::string> OutputFile::placeNamed() {
    const int directory = directoryDescriptor_;
    const int error = TemporaryFiles::Instance().settle(temporaryPath_, [&] {
        if (rules_.replaceExisting) {
            return renameat(directory, temporaryName_.c_str(), directory, finalName_.c_str()) == 0 ? 0 : errno;
        }
        if (renameat2(directory, temporaryName_.c_str(), directory, finalName_.c_str(),
                      RENAME_NOREPLACE) == 0) {
            return 0;
        }
        if (errno != EINVAL && errno != ENOSYS) return errno;
        if (linkat(directory, temporaryName_.c_str(), directory, finalName_.c_str(), 0) != 0) return errno;
        unlinkat(directory, temporaryName_.c_str(), 0);
        return 0;
    });
    if (error == EEXIST) return ExistsMessage(name_);
    if (error != 0) return failure("cannot name", error);
    return std::nullopt;
}

std::optional<std::string> OutputFile::commit() {
    if (std::optional<std::string> problem = finishStream()) return problem;
    std::optional<std::string> problem;
    switch (mode_) {
        case Mode::StandardOutput:
            break;
        case Mode::Direct:
            if (std::fclose(stream_) != 0) problem = failure("cannot write", errno);
            stream_ = nullptr;
            break;
        case Mode::Unnamed:
            // On failure the destructor closes the unnamed file, which then vanishes.
            problem = placeUnnamed();
            if (problem) return problem;
            if (std::fclose(stream_) != 0) {
                problem = failure("cannot write", errno);
                unlinkat(directoryDescriptor_, finalName_.c_str(), 0);
            }
            stream_ = nullptr;
            break;
        case Mode::Named:
            if (stream_ != nullptr) {
                if (std::fclose(stream_) != 0) problem = failure("cannot write", errno);
                stream_ = nullptr;
            } else if (rules_.sync) {
                problem = syncPath(temporaryPath_);  // written by its own writer
            }
            if (!problem) problem = placeNamed();
            break;
    }
    descriptor_ = -1;
    if (problem) return problem;
    committed_ = true;
    if (rules_.sync && directoryDescriptor_ >= 0 && fsync(directoryDescriptor_) != 0) {
        return failure("cannot make the directory entry durable for", errno);
    }
    return std::nullopt;
}

}  // namespace zazid::rfxdump
