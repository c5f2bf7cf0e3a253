// A count with its noun in the singular or the plural: "1 record", "2 records".
#pragma once

#include <cstdint>
#include <string>

namespace zazid::rfxdump {

inline std::string Counted(uint64_t count, const char *one, const char *many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace zazid::rfxdump
