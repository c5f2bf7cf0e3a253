/*
 * Lets several threads add whole lines to one output file, a mutex keeping the lines from mixing.
 * A failed write is only remembered by add(), which returns nothing.
 */
#include "tools/rfxdump/json_lines_log.h"

#include "conversion/record_writer.h"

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

host::Result<void> JsonLinesLog::commit() {
    std::lock_guard lock(mutex_);
    // One lost line is enough to keep the file from being put in place.
    if (failed_) return host::Error{host::ErrorCode::CannotWrite, "cannot write " + path_};
    return file_->commit();
}

}  // namespace zazid::rfxdump
