// Sets of bytes as a lookup table, so that a text is scanned once for the
// bytes that force quoting or escaping.
#pragma once

#include <array>
#include <string_view>

namespace zazid::rfxdump {

inline constexpr size_t kByteValues = 256;

class CharacterSet {
public:
    explicit constexpr CharacterSet(std::string_view members) {
        for (const char c : members) contains_[static_cast<unsigned char>(c)] = true;
    }

    constexpr bool contains(char c) const { return contains_[static_cast<unsigned char>(c)]; }

    bool anyIn(std::string_view text) const {
        bool found = false;
        for (const char c : text) found |= contains(c);
        return found;
    }

private:
    std::array<bool, kByteValues> contains_{};
};

}  // namespace zazid::rfxdump
