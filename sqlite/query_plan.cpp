#include "sqlite/query_plan.h"

#include <charconv>

namespace zazid::sqlite {
namespace {

constexpr int kHexadecimal = 16;

struct Letter {
    char letter;
    PlannedValue value;
};
constexpr Letter kLetters[] = {
    {'e', {PlanValue::Bound, Bound::Equal}},   {'g', {PlanValue::Bound, Bound::Above}},
    {'G', {PlanValue::Bound, Bound::AtLeast}}, {'l', {PlanValue::Bound, Bound::Below}},
    {'L', {PlanValue::Bound, Bound::AtMost}},  {'n', {PlanValue::Limit, Bound::Equal}},
    {'o', {PlanValue::Offset, Bound::Equal}},
};

}  // namespace

std::string PlanText(const QueryPlan &plan) {
    char hex[kHexadecimal + 1];
    const auto written = std::to_chars(hex, hex + kHexadecimal, plan.columnsUsed, kHexadecimal);
    std::string text(hex, written.ptr);
    text += ':';
    for (const PlannedValue &value : plan.values) {
        for (const Letter &letter : kLetters) {
            if (letter.value.kind == value.kind &&
                (value.kind != PlanValue::Bound || letter.value.bound == value.bound)) {
                text += letter.letter;
                break;
            }
        }
    }
    return text;
}

std::optional<QueryPlan> ParsePlan(std::string_view text) {
    QueryPlan plan;
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto parsed =
        std::from_chars(text.data(), text.data() + colon, plan.columnsUsed, kHexadecimal);
    if (parsed.ec != std::errc() || parsed.ptr != text.data() + colon) return std::nullopt;
    for (const char c : text.substr(colon + 1)) {
        bool known = false;
        for (const Letter &letter : kLetters) {
            if (letter.letter != c) continue;
            plan.values.push_back(letter.value);
            known = true;
        }
        if (!known) return std::nullopt;
    }
    return plan;
}

}  // namespace zazid::sqlite
