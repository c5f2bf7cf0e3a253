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

#include "tools/rfxdump/output_file.h"
#include "zazid/host/result.h"

namespace zazid::rfxdump {

class JsonLinesLog {
public:
    static host::Result<std::unique_ptr<JsonLinesLog>> Create(const std::string &path,
                                                              const OutputRules &rules);

    // Adds one line: `object`, a JSON object without its line end.
    void add(const std::string &object);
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

// A JSON object built member by member: {"a":1,"b":"x"}.
class JsonObject {
public:
    JsonObject &text(std::string_view key, std::string_view value);
    // A file name: as text, where a byte that is not UTF-8 is U+FFFD; and
    // then also as "KEY_hex", every byte of the name in hexadecimal, so that
    // names that differ only in such bytes stay apart and can be found.
    JsonObject &path(std::string_view key, std::string_view value);
    JsonObject &number(std::string_view key, int64_t value);
    JsonObject &null(std::string_view key);
    // value: JSON already (an object or an array).
    JsonObject &raw(std::string_view key, std::string_view value);
    std::string str() const { return json_ + "}"; }

private:
    void key(std::string_view name);
    std::string json_ = "{";
};

}  // namespace zazid::rfxdump
