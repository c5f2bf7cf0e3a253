// What becomes of NUL bytes in texts (--nul): many readers of CSV, JSON and
// SQL stop at one or cannot store it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zazid::rfxdump {

struct NulPolicy {
    enum class Action { Keep, Drop, Replace };
    Action action = Action::Keep;
    std::string replacement;  // for Replace
};

// "keep", "drop" or "replace=TEXT"; nothing when the text is none of them.
std::optional<NulPolicy> ParseNulPolicy(std::string_view text);

// Appends `text` to `out` with every NUL byte dropped or replaced, as a
// row's text goes out (conversion/changed_rows.h); returns whether that
// changed the text. Keep changes nothing.
bool ApplyNulPolicy(const NulPolicy &policy, std::string_view text, std::string &out);

}  // namespace zazid::rfxdump
