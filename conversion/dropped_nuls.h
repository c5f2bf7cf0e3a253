// The NUL characters that a format cannot hold and that its writer leaves
// out of texts: how many, from how many texts, and where the first was.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zazid::rfxdump {

class DroppedNuls {
public:
    // `count` NULs left out of one text, of this record and column.
    void note(uint64_t count, uint64_t record, const std::string &column);
    // "3 NUL characters dropped from 2 texts, which HOLDER cannot store (the
    // first in record 5, column NOTE)"; nothing when none was dropped.
    std::optional<std::string> message(std::string_view holder) const;

private:
    uint64_t characters_ = 0;
    uint64_t texts_ = 0;
    uint64_t firstRecord_ = 0;
    std::string firstColumn_;
};

// Removes the NUL characters from text; how many there were.
uint64_t EraseNuls(std::string &text);

}  // namespace zazid::rfxdump
