// What xBestIndex tells xFilter about a scan: the columns the query uses
// and, for each value xFilter receives, what it constrains. Carried in the
// plan's idxStr as text: the columns used in hexadecimal, a colon, then one
// letter per value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sqlite/record_range.h"

namespace zazid::sqlite {

enum class PlanValue { Bound, Limit, Offset };

struct PlannedValue {
    PlanValue kind = PlanValue::Bound;
    Bound bound = Bound::Equal;  // for PlanValue::Bound
};

struct QueryPlan {
    // SQLite's colUsed: bit i for column i, bit 63 for every column from 63 on.
    uint64_t columnsUsed = 0;
    std::vector<PlannedValue> values;  // one per argument of xFilter, in order

    bool usesColumn(size_t column) const {
        return (columnsUsed >> (column < 63 ? column : 63) & 1) != 0;
    }
};

std::string PlanText(const QueryPlan &plan);
std::optional<QueryPlan> ParsePlan(std::string_view text);

}  // namespace zazid::sqlite
