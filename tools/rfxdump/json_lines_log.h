// A JSON Lines file that the threads converting files add lines to: the
// damage report (--report) and the manifest (--manifest). It is written
// under a temporary name and put in place by commit(), like every output.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "conversion/json_object.h"
#include "conversion/report_sink.h"
#include "tools/rfxdump/output_file.h"
#include "zazid/host/result.h"

namespace zazid::rfxdump {

class JsonLinesLog final : public LineSink {
public:
    static host::Result<std::unique_ptr<JsonLinesLog>> Create(const std::string &path,
                                                              const OutputRules &rules);

    // Adds one line: `object`, a JSON object without its line end.
    void add(const std::string &object) override;
    // Writes the file out and renames it into place; the reason if that failed.
    host::Result<void> commit();

private:
    JsonLinesLog(std::string path, std::unique_ptr<OutputFile> file)
        : path_(std::move(path)), file_(std::move(file)) {}

    std::mutex mutex_;
    std::string path_;
    std::unique_ptr<OutputFile> file_;
    bool failed_ = false;
};

}  // namespace zazid::rfxdump
