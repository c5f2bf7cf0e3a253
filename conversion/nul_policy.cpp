/*
 * Reads the option's text into a policy and applies that policy to one text at a time, keeping no
 * state between calls.
 */
#include "conversion/nul_policy.h"

namespace zazid::rfxdump {
namespace {

constexpr std::string_view kKeep = "keep";
constexpr std::string_view kDrop = "drop";
constexpr std::string_view kReplacePrefix = "replace=";

}  // namespace

std::optional<NulPolicy> ParseNulPolicy(std::string_view text) {
    if (text == kKeep) return NulPolicy{};
    if (text == kDrop) return NulPolicy{NulPolicy::Action::Drop, {}};
    if (text.substr(0, kReplacePrefix.size()) == kReplacePrefix) {
        // "replace=" with nothing after it is accepted: the empty replacement then removes each
        // NUL, as Drop does.
        return NulPolicy{NulPolicy::Action::Replace, std::string(text.substr(kReplacePrefix.size()))};
    }
    return std::nullopt;
}

bool ApplyNulPolicy(const NulPolicy &policy, std::string_view text, std::string &out) {
    const size_t firstNul =
        policy.action == NulPolicy::Action::Keep ? std::string_view::npos : text.find('\0');
    // Keep lands here even when the text holds NULs, so it reports no change.
    if (firstNul == std::string_view::npos) {
        out += text;
        return false;
    }
    // With "?" as replacement, 'a', NUL, 'b' has firstNul 1: "a" is copied whole, then the loop
    // adds "?" and "b".
    out += text.substr(0, firstNul);
    for (const char c : text.substr(firstNul)) {
        if (c != '\0') {
            out += c;
        } else if (policy.action == NulPolicy::Action::Replace) {
            out += policy.replacement;
        }
    }
    return true;
}

}  // namespace zazid::rfxdump
