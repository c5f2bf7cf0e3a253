#include "tools/rfxdump/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace zazid::rfxdump {
namespace {

constexpr const char *kTemporarySuffix = ".tmp-XXXXXX";
// New files get the usual permissions (0666 less the umask), not mkstemp's 0600.
constexpr mode_t kNewFileMode = 0666;

mode_t CurrentUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

}  // namespace

host::Result<std::unique_ptr<OutputFile>> OutputFile::Create(const std::string &finalPath) {
    const std::filesystem::path target(finalPath);
    std::error_code error;
    if (std::filesystem::is_directory(target, error)) {
        return host::Error{"the output " + finalPath +
                           " is a directory (give a file name, or --output-dir DIR)"};
    }
    const std::filesystem::path directory =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    std::string hiddenName = ".";
    hiddenName += target.filename().string();
    hiddenName += kTemporarySuffix;
    const std::string pattern = (directory / hiddenName).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int descriptor = mkstemp(name.data());
    if (descriptor < 0) {
        return host::Error{"cannot create a file in " + directory.string() + ": " +
                           std::strerror(errno)};
    }
    fchmod(descriptor, kNewFileMode & ~CurrentUmask());
    std::FILE *stream = fdopen(descriptor, "wb");
    if (stream == nullptr) {
        close(descriptor);
        unlink(name.data());
        return host::Error{"cannot write " + finalPath + ": " + std::strerror(errno)};
    }
    return std::unique_ptr<OutputFile>(new OutputFile(finalPath, name.data(), stream));
}

OutputFile::~OutputFile() {
    closeStream();
    if (!committed_) unlink(temporaryPath_.c_str());
}

void OutputFile::closeStream() {
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
}

std::optional<std::string> OutputFile::commit() {
    if (stream_ != nullptr) {
        const bool flushed = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
        const bool closed = std::fclose(stream_) == 0;
        stream_ = nullptr;
        if (!flushed || !closed) return "cannot write " + finalPath_ + ": " + std::strerror(errno);
    }
    if (std::rename(temporaryPath_.c_str(), finalPath_.c_str()) != 0) {
        return "cannot rename the finished output to " + finalPath_ + ": " + std::strerror(errno);
    }
    committed_ = true;
    return std::nullopt;
}

}  // namespace zazid::rfxdump
