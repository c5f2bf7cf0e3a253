/*
 * Each public method appends one member to a single growing string and returns the object, so
 * calls can be chained; key() writes what precedes the value. Names are not checked for
 * duplicates.
 */
#include "conversion/json_object.h"

#include "conversion/record_writer.h"
#include "conversion/utf8_text.h"

namespace zazid::rfxdump {

void JsonObject::key(std::string_view name) {
    // json_ starts as the opening brace alone, so a size above 1 means a member is already there.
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
    // Neither escaped nor checked: a malformed value makes the whole object malformed.
    json_ += value;
    return *this;
}

}  // namespace zazid::rfxdump
