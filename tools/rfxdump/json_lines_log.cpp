#include "tools/rfxdump/json_lines_log.h"

#include "conversion/record_writer.h"
#include "conversion/utf8_text.h"

namespace zazid::rfxdump {

host::Result<std::unique_ptr<JsonLinesLog>> JsonLinesLog::Create(const std::string &path,
                                                                 const OutputRules &rules) {
    auto file = OutputFile::Open(path, rules);
    if (!file) return file.error();
    return std::unique_ptr<JsonLinesLog>(new JsonLinesLog(path, std::move(*file)));
}

void JsonLinesLog::add(const std::string &object) {
    std::lock_guard lock(mutex_);
    if (!WriteLine(file_->stream(), object + "\n")) failed_ = true;
}

std::optional<std::string> JsonLinesLog::commit() {
    std::lock_guard lock(mutex_);
    if (failed_) return "cannot write " + path_;
    return file_->commit();
}

void JsonObject::key(std::string_view name) {
    if (json_.size() > 1) json_ += ',';
    AppendJsonString(json_, name);
    json_ += ':';
}

JsonObject &JsonObject::text(std::string_view name, std::string_view value) {
    key(name);
    AppendJsonString(json_, value);
    return *this;
}

JsonObject &JsonObject::path(std::string_view name, std::string_view value) {
    text(name, value);
    if (!IsValidUtf8(value)) text(std::string(name) + "_hex", HexBytes(value));
    return *this;
}

JsonObject &JsonObject::number(std::string_view name, int64_t value) {
    key(name);
    json_ += std::to_string(value);
    return *this;
}

JsonObject &JsonObject::null(std::string_view name) {
    key(name);
    json_ += "null";
    return *this;
}

JsonObject &JsonObject::raw(std::string_view name, std::string_view value) {
    key(name);
    json_ += value;
    return *this;
}

}  // namespace zazid::rfxdump
