// An output file written under a temporary name beside its final one and
// renamed into place only when complete, so that no half-written output is
// ever left under the final name.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "zazid/host/result.h"

namespace zazid::rfxdump {

class OutputFile {
public:
    static host::Result<std::unique_ptr<OutputFile>> Create(const std::string &finalPath);
    ~OutputFile();  // removes the temporary file unless committed
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    std::FILE *stream() { return stream_; }
    const std::string &temporaryPath() const { return temporaryPath_; }
    // Closes the stream, for writers that reopen the file by its path.
    void closeStream();
    // Closes and renames the file to its final name.
    std::optional<std::string> commit();

private:
    OutputFile(std::string finalPath, std::string temporaryPath, std::FILE *stream)
        : finalPath_(std::move(finalPath)), temporaryPath_(std::move(temporaryPath)),
          stream_(stream) {}

    std::string finalPath_;
    std::string temporaryPath_;
    std::FILE *stream_;
    bool committed_ = false;
};

}  // namespace zazid::rfxdump
