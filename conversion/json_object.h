// A JSON object built member by member, as the report and the manifest
// write their lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zazid::rfxdump {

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
