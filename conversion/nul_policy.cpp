#include "conversion/nul_policy.h"

namespace zazid::rfxdump {
namespace {

constexpr std::string_view kKeep = "keep";
constexpr std::string_view kDrop = "drop";
constexpr std::string_view kReplacePrefix = "replace=";

void Rewrite(const NulPolicy &policy, std::string &text) {
    size_t at = text.find('\0');
    if (at == std::string::npos) return;
    std::string rewritten = text.substr(0, at);
    for (; at < text.size(); ++at) {
        if (text[at] != '\0') {
            rewritten += text[at];
        } else if (policy.action == NulPolicy::Action::Replace) {
            rewritten += policy.replacement;
        }
    }
    text = std::move(rewritten);
}

}  // namespace

std::optional<NulPolicy> ParseNulPolicy(std::string_view text) {
    if (text == kKeep) return NulPolicy{};
    if (text == kDrop) return NulPolicy{NulPolicy::Action::Drop, {}};
    if (text.substr(0, kReplacePrefix.size()) == kReplacePrefix) {
        return NulPolicy{NulPolicy::Action::Replace, std::string(text.substr(kReplacePrefix.size()))};
    }
    return std::nullopt;
}

void ApplyNulPolicy(const NulPolicy &policy, host::Record &record) {
    if (policy.action == NulPolicy::Action::Keep) return;
    for (host::Value &value : record.values) {
        if (auto *text = std::get_if<host::Text>(&value)) {
            Rewrite(policy, text->bytes);
            Rewrite(policy, text->utf8);
        }
    }
}

}  // namespace zazid::rfxdump
