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

#include "tools/rfxdump/in_place_output.h"
#include "tools/rfxdump/kept_metadata.h"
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

host::Error CannotWrite(std::string message) {
    return host::Error{host::ErrorCode::CannotWrite, std::move(message)};
}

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

}  // namespace

// Where a name leads once the symbolic links to be followed are.
struct ResolvedOutput {
    enum class Kind { Missing, Regular, Directory, Special, Descriptor, Link } kind;
    std::string directory;  // real path of the directory that holds it
    std::string name;       // its name in that directory
    const Directory *held = nullptr;  // that directory, as the run keeps it
    struct stat status {};  // of what is under the name (not followed)
};

namespace {

using Resolved = ResolvedOutput;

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

// Follows the links of `path` when asked; else a link under its name is
// what it leads to (Kind::Link).
host::Result<Resolved> Resolve(const std::string &path, bool followLinks) {
    using Kind = Resolved::Kind;
    std::string current = path;
    for (int hop = 0; hop < kMostSymlinkHops; ++hop) {
        const fs::path asPath(current);
        const std::string name = asPath.filename().string();
        if (name.empty() || name == "." || name == "..") {
            return Resolved{Kind::Directory, current, "", nullptr};
        }
        const fs::path parent = asPath.has_parent_path() ? asPath.parent_path() : fs::path(".");
        const Directory *directory = nullptr;
        if (const int error = FindDirectory(parent, hop == 0, directory); error != 0) {
            return CannotWrite("cannot write " + path + ": " + parent.string() + ": " +
                               Reason(error));
        }
        if (StartsWith(directory->real + "/", kProcessFiles)) {
            return Resolved{Kind::Descriptor, directory->real, name, directory};
        }
        const std::string full = Joined(directory->real, name);
        struct stat status {};
        if (StatusIn(*directory, name, full, status) != 0) {
            if (errno == ENOENT) return Resolved{Kind::Missing, directory->real, name, directory};
            return CannotWrite("cannot write " + path + ": " + Reason(errno));
        }
        if (S_ISLNK(status.st_mode) && !followLinks) {
            return Resolved{Kind::Link, directory->real, name, directory, status};
        }
        if (S_ISLNK(status.st_mode)) {
            std::error_code error;
            const fs::path target = fs::read_symlink(full, error);
            if (error) return CannotWrite("cannot write " + path + ": " + error.message());
            current = target.is_absolute() ? target.string() : (fs::path(directory->real) / target).string();
            continue;
        }
        const Kind kind = S_ISDIR(status.st_mode)   ? Kind::Directory
                          : S_ISREG(status.st_mode) ? Kind::Regular
                                                    : Kind::Special;
        return Resolved{kind, directory->real, name, directory, status};
    }
    return CannotWrite("cannot write " + path + ": " + Reason(ELOOP));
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

// Why the output may not go under its name, if it may not.
host::Result<void> Refusal(const std::string &path, const Resolved &resolved,
                           const OutputRules &rules) {
    using Kind = Resolved::Kind;
    if (resolved.kind == Kind::Directory) {
        return CannotWrite("the output " + path +
                           " is a directory (give a file name, or --output-dir DIR)");
    }
    if (resolved.kind == Kind::Missing || rules.replaceExisting) return {};
    if (resolved.kind == Kind::Link) {
        return CannotWrite(
            path +
            " is a symbolic link; not following it (give --overwrite to replace the link itself)");
    }
    if (resolved.kind == Kind::Special && !rules.followFinalLink) {
        return CannotWrite(
            path + " is not a regular file; not writing into it (give --overwrite to replace it)");
    }
    return CannotWrite(ExistsMessage(path));
}

// Errors of making a file in a directory the process may not write.
bool NotWritable(int error) { return error == EACCES || error == EPERM; }

std::string OwnDescriptorPath(int descriptor) {
    return std::string(kOwnDescriptors) + std::to_string(descriptor);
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
    host::Result<Resolved> resolved = Resolve(path, rules.followFinalLink);
    if (!resolved) return resolved.error();
    if (host::Result<void> allowed = Refusal(path, *resolved, rules); !allowed) {
        return allowed.error();
    }
    using Kind = Resolved::Kind;
    const bool writtenInto = resolved->kind == Kind::Descriptor ||
                             (resolved->kind == Kind::Special && rules.followFinalLink);
    if (host::Result<void> opened =
            writtenInto ? output->openDirect() : output->openInDirectory(*resolved);
        !opened) {
        return opened.error();
    }
    output->stream_ = fdopen(output->descriptor_, "wb");
    if (output->stream_ == nullptr) {
        return CannotWrite("cannot write " + path + ": " + Reason(errno));
    }
    if (output->mode_ != Mode::Direct) {
        // A new file: one write for a small output, and no fstat to size
        // a buffer. Pipes and terminals keep the buffering stdio gives them.
        output->streamBuffer_ = std::make_unique_for_overwrite<char[]>(kStreamBufferSize);
        setvbuf(output->stream_, output->streamBuffer_.get(), _IOFBF, kStreamBufferSize);
    }
    return output;
}

// A node that is written straight into, never replaced.
host::Result<void> OutputFile::openDirect() {
    if (rules_.needsPath || rules_.readable) {
        return CannotWrite("the output " + name_ +
                           " is not a regular file, which this format needs");
    }
    struct stat status {};
    const bool regular = stat(name_.c_str(), &status) == 0 && S_ISREG(status.st_mode);
    // A file reached through a descriptor is shared with whoever holds
    // that descriptor: add to it, as a redirection would.
    const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | (regular ? O_APPEND : 0);
    descriptor_ = open(name_.c_str(), flags);
    if (descriptor_ < 0) return CannotWrite("cannot write " + name_ + ": " + Reason(errno));
    mode_ = Mode::Direct;
    return {};
}

// A new file in the output's directory, unnamed where it can be, else
// under a hidden name beside the final one.
host::Result<void> OutputFile::openInDirectory(const Resolved &resolved) {
    directory_ = resolved.directory;
    finalName_ = resolved.name;
    directoryDescriptor_ = resolved.held->descriptor;
    if (directoryDescriptor_ < 0) {
        return CannotWrite("cannot write " + name_ + ": " + directory_ + ": " +
                           Reason(resolved.held->openError));
    }
    if (resolved.kind == Resolved::Kind::Regular) replaced_ = resolved.status;
    if (!rules_.needsPath && rules_.unnamedFiles && CanLinkUnnamedFiles()) {
        descriptor_ = openat(directoryDescriptor_, ".",
                             O_TMPFILE | (rules_.readable ? O_RDWR : O_WRONLY) | O_CLOEXEC, kNewFileMode);
        if (descriptor_ >= 0) mode_ = Mode::Unnamed;
    }
    if (descriptor_ < 0) {
        int error = 0;
        for (int attempt = 0; attempt < kMostNameAttempts && descriptor_ < 0; ++attempt) {
            temporaryName_ = TemporaryName(finalName_);
            temporaryPath_ = Joined(directory_, temporaryName_);
            descriptor_ =
                TemporaryFiles::Instance().create(directoryDescriptor_, temporaryName_, temporaryPath_);
            error = errno;
            if (descriptor_ < 0 && error != EEXIST) break;
        }
        if (descriptor_ < 0) {
            temporaryPath_.clear();
            // The user's own file, in a directory that takes no new one.
            if (NotWritable(error) && replaced_ && rules_.followFinalLink) return openInPlace(error);
            return CannotWrite("cannot create a file in " + directory_ + ": " + Reason(error));
        }
        mode_ = Mode::Named;
        writerPath_ = temporaryPath_;
    }
    if (replaced_) NarrowPermissions(descriptor_, *replaced_);
    return holdForWriter();
}

// The conversion into a scratch file, to be copied into the existing file
// at commit. `createError` is why no file could be made beside it.
host::Result<void> OutputFile::openInPlace(int createError) {
    const std::string cannotCreate = "cannot create a file in " + directory_ + ": " + Reason(createError);
    replaced_.reset();  // the file stays itself, with its owner and mode
    // A writer that needs a path reaches an unnamed file through /proc only.
    if (rules_.needsPath && !CanLinkUnnamedFiles()) return CannotWrite(cannotCreate);
    targetDescriptor_ = OpenExistingForWriting(directoryDescriptor_, finalName_);
    if (targetDescriptor_ < 0) {
        return CannotWrite(cannotCreate + ", and " + name_ +
                           " cannot be written: " + Reason(errno));
    }
    std::string scratch;
    descriptor_ = OpenScratchFile(scratch);
    if (descriptor_ < 0) {
        return CannotWrite(cannotCreate + ", nor in the temporary directory " + scratch + ": " +
                           Reason(errno));
    }
    mode_ = Mode::InPlace;
    return holdForWriter();
}

// A writer that needs a path opens the file itself once the stream is
// closed: a second descriptor keeps it, and names it through /proc.
host::Result<void> OutputFile::holdForWriter() {
    if (!rules_.needsPath) return {};
    heldDescriptor_ = fcntl(descriptor_, F_DUPFD_CLOEXEC, 0);
    if (heldDescriptor_ < 0) return CannotWrite("cannot write " + name_ + ": " + Reason(errno));
    if (mode_ == Mode::InPlace || CanLinkUnnamedFiles()) writerPath_ = OwnDescriptorPath(heldDescriptor_);
    return {};
}

OutputFile::~OutputFile() {
    if (mode_ != Mode::StandardOutput) closeStream();
    for (const int descriptor : {heldDescriptor_, targetDescriptor_}) {
        if (descriptor >= 0) close(descriptor);
    }
    if (!committed_ && mode_ == Mode::Named) {
        unlinkat(directoryDescriptor_, temporaryName_.c_str(), 0);
        TemporaryFiles::Instance().forget(temporaryPath_);
    }
}

void OutputFile::closeStream() {
    if (stream_ != nullptr && mode_ != Mode::StandardOutput) std::fclose(stream_);
    if (stream_ == nullptr && descriptor_ >= 0) close(descriptor_);  // opened, never streamed
    stream_ = nullptr;
    descriptor_ = -1;
}

std::optional<uint64_t> OutputFile::bytesSoFar() const {
    if (mode_ == Mode::StandardOutput) return std::nullopt;
    // The stream's descriptor, or the one held for a writer that opened the
    // file by its path.
    const int descriptor = descriptor_ >= 0 ? descriptor_ : heldDescriptor_;
    struct stat status{};
    const int got = descriptor >= 0 ? fstat(descriptor, &status) : stat(writerPath_.c_str(), &status);
    if (got != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return static_cast<uint64_t>(status.st_size);
}

host::Error OutputFile::failure(const std::string &what, int error) const {
    return CannotWrite(what + " " + name_ + ": " + Reason(error));
}

// Flushes the stream and, when asked, makes its bytes durable.
host::Result<void> OutputFile::finishStream() {
    if (stream_ == nullptr) return {};
    if (std::fflush(stream_) != 0 || std::ferror(stream_) != 0) {
        return failure("cannot write", errno != 0 ? errno : EIO);
    }
    // Pipes and terminals have nothing to make durable, nor has a scratch file.
    if (rules_.sync && mode_ != Mode::InPlace && fsync(fileno(stream_)) != 0 && errno != EINVAL &&
        errno != EROFS) {
        return failure("cannot write", errno);
    }
    return {};
}

int OutputFile::writtenDescriptor() const {
    return stream_ != nullptr ? fileno(stream_) : heldDescriptor_;
}

// The replaced file's owner, group and permission bits, given to the new
// file before it takes the name.
host::Result<void> OutputFile::keepReplacedMetadata() {
    if (!replaced_) return {};
    if (const int error = KeepOwnerAndMode(writtenDescriptor(), *replaced_); error != 0) {
        return failure("cannot give the replaced file's owner and mode to", error);
    }
    return {};
}

// Gives the unnamed file its name: create-or-fail, or through a hidden name
// renamed over the old file when replacing is allowed.
host::Result<void> OutputFile::placeUnnamed() {
    const std::string source = OwnDescriptorPath(descriptor_);
    const int directory = directoryDescriptor_;
    // A new name takes one link, whether or not replacing is allowed. A
    // file that was under the name when the output was opened is replaced
    // through a hidden name straight away (a link to its name would fail),
    // which also makes the name when that file has gone since.
    if (!(replaced_ && rules_.replaceExisting)) {
        if (linkat(AT_FDCWD, source.c_str(), directory, finalName_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            return {};
        }
        if (errno != EEXIST) return failure("cannot name", errno);
        if (!rules_.replaceExisting) return CannotWrite(ExistsMessage(name_));
    }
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
    return {};
}

// Renames the hidden file to its final name: create-or-fail where replacing
// is not allowed (renameat2's RENAME_NOREPLACE, or a hard link where the
// file system lacks it).
host::Result<void> OutputFile::placeNamed() {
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
    if (error == EEXIST) return CannotWrite(ExistsMessage(name_));
    if (error != 0) return failure("cannot name", error);
    return {};
}

// Copies the complete scratch file into the existing file.
host::Result<void> OutputFile::writeInPlace() {
    const int error = TemporaryFiles::Instance().uninterrupted(
        [&] { return CopyOver(writtenDescriptor(), targetDescriptor_); });
    if (error != 0) {
        host::Error incomplete = failure("cannot write", error);
        incomplete.message += " (written in place, it is incomplete now)";
        return incomplete;
    }
    if (rules_.sync && fsync(targetDescriptor_) != 0) return failure("cannot write", errno);
    const int target = targetDescriptor_;
    targetDescriptor_ = -1;
    if (close(target) != 0) return failure("cannot write", errno);
    return {};
}

host::Result<void> OutputFile::commit() {
    if (host::Result<void> flushed = finishStream(); !flushed) return flushed;
    host::Result<void> done;
    switch (mode_) {
        case Mode::StandardOutput:
            break;
        case Mode::Direct:
            if (std::fclose(stream_) != 0) done = failure("cannot write", errno);
            stream_ = nullptr;
            break;
        case Mode::Unnamed:
            // On failure the destructor closes the unnamed file, which then vanishes.
            done = keepReplacedMetadata();
            if (done) done = placeUnnamed();
            if (!done) return done;
            if (std::fclose(stream_) != 0) {
                done = failure("cannot write", errno);
                unlinkat(directoryDescriptor_, finalName_.c_str(), 0);
            }
            stream_ = nullptr;
            break;
        case Mode::Named:
            done = keepReplacedMetadata();
            if (!done) break;
            if (stream_ != nullptr) {
                if (std::fclose(stream_) != 0) done = failure("cannot write", errno);
                stream_ = nullptr;
            } else if (rules_.sync && fsync(heldDescriptor_) != 0) {
                done = failure("cannot write", errno);  // written by its own writer
            }
            if (done) done = placeNamed();
            break;
        case Mode::InPlace:
            done = writeInPlace();
            break;
    }
    descriptor_ = -1;
    if (!done) return done;
    committed_ = true;
    if (rules_.sync && mode_ != Mode::InPlace && directoryDescriptor_ >= 0 &&
        fsync(directoryDescriptor_) != 0) {
        return failure("cannot make the directory entry durable for", errno);
    }
    return {};
}

}  // namespace zazid::rfxdump
