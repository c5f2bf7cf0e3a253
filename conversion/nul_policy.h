// What becomes of NUL bytes in texts (--nul): many readers of CSV, JSON and
// SQL stop at one or cannot store it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "zazid/host/value.h"

namespace zazid::rfxdump {

struct NulPolicy {
    enum class Action { Keep, Drop, Replace };
    Action action = Action::Keep;
    std::string replacement;  // for Replace
};

// "keep", "drop" or "replace=TEXT"; nothing when the text is none of them.
std::optional<NulPolicy> ParseNulPolicy(std::string_view text);

// Drops or replaces every NUL byte in the record's texts (both the stored
// bytes and the decoded text); Keep changes nothing and costs nothing.
void ApplyNulPolicy(const NulPolicy &policy, host::Record &record);

}  // namespace zazid::rfxdump
