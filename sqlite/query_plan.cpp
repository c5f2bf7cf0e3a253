#include "sqlite/query_plan.h"

#include <algorithm>
#include <charconv>

#include "sqlite/vtab_calls.h"

namespace zazid::sqlite {
namespace {

constexpr int kHexadecimal = 16;

// The rows a plan expects, as parts of the file's records: a range bounded
// on one side, and on both.
constexpr double kOneSidedShare = 0.25;
constexpr double kTwoSidedShare = 0.0625;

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

std::optional<Bound> BoundOf(unsigned char op) {
    switch (op) {
        case SQLITE_INDEX_CONSTRAINT_EQ:
            return Bound::Equal;
        case SQLITE_INDEX_CONSTRAINT_GT:
            return Bound::Above;
        case SQLITE_INDEX_CONSTRAINT_GE:
            return Bound::AtLeast;
        case SQLITE_INDEX_CONSTRAINT_LT:
            return Bound::Below;
        case SQLITE_INDEX_CONSTRAINT_LE:
            return Bound::AtMost;
        default:
            return std::nullopt;
    }
}

// The value xFilter gets for a constraint, or nothing for one it does not use.
std::optional<PlannedValue> PlannedValueOf(
    const sqlite3_index_info::sqlite3_index_constraint &constraint, int recordColumn) {
    if (constraint.usable == 0) return std::nullopt;
    if (constraint.op == SQLITE_INDEX_CONSTRAINT_LIMIT) return PlannedValue{PlanValue::Limit};
    if (constraint.op == SQLITE_INDEX_CONSTRAINT_OFFSET) return PlannedValue{PlanValue::Offset};
    const std::optional<Bound> bound = BoundOf(constraint.op);
    if (!bound || (constraint.iColumn != -1 && constraint.iColumn != recordColumn)) {
        return std::nullopt;
    }
    return PlannedValue{PlanValue::Bound, *bound};
}

// The rows the planner is told a plan gives.
double ExpectedRows(const QueryPlan &plan, uint64_t records) {
    bool below = false;
    bool above = false;
    for (const PlannedValue &value : plan.values) {
        if (value.kind != PlanValue::Bound) continue;
        if (value.bound == Bound::Equal) return 1;
        below = below || value.bound == Bound::Below || value.bound == Bound::AtMost;
        above = above || value.bound == Bound::Above || value.bound == Bound::AtLeast;
    }
    const auto all = static_cast<double>(std::max<uint64_t>(records, 1));
    if (below && above) return std::max(1.0, all * kTwoSidedShare);
    if (below || above) return std::max(1.0, all * kOneSidedShare);
    return all;
}

// Narrows range by one of xFilter's values, compared as SQLite compares the
// rowid with it: a NULL matches nothing, a text or blob that is no number
// is left to SQLite's own check of each row.
void NarrowBy(RecordRange &range, Bound bound, sqlite3_value *value) {
    switch (sqlite3_value_numeric_type(value)) {
        case SQLITE_INTEGER:
            NarrowByInteger(range, bound, sqlite3_value_int64(value));
            return;
        case SQLITE_FLOAT:
            NarrowByNumber(range, bound, sqlite3_value_double(value));
            return;
        case SQLITE_NULL:
            range = RecordRange{1, 0};
            return;
        default:
            return;
    }
}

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
        const Letter *found =
            std::find_if(std::begin(kLetters), std::end(kLetters),
                         [c](const Letter &letter) { return letter.letter == c; });
        if (found == std::end(kLetters)) return std::nullopt;
        plan.values.push_back(found->value);
    }
    return plan;
}

int PlanScan(sqlite3_index_info &info, int recordColumn, uint64_t records) {
    QueryPlan plan;
    plan.columnsUsed = info.colUsed;
    for (int i = 0; i < info.nConstraint; ++i) {
        if (std::optional<PlannedValue> value = PlannedValueOf(info.aConstraint[i], recordColumn)) {
            plan.values.push_back(*value);
            info.aConstraintUsage[i].argvIndex = static_cast<int>(plan.values.size());
        }
    }
    const double rows = ExpectedRows(plan, records);
    if (rows == 1) info.idxFlags |= SQLITE_INDEX_SCAN_UNIQUE;
    info.estimatedRows = static_cast<sqlite3_int64>(rows);
    info.estimatedCost = rows;
    const bool byRecordNumber =
        info.nOrderBy == 1 && info.aOrderBy[0].desc == 0 &&
        (info.aOrderBy[0].iColumn == -1 || info.aOrderBy[0].iColumn == recordColumn);
    if (byRecordNumber) info.orderByConsumed = 1;
    info.idxStr = SqliteText(PlanText(plan));
    if (info.idxStr == nullptr) return SQLITE_NOMEM;
    info.needToFreeIdxStr = 1;
    return SQLITE_OK;
}

ScanRequest RequestOf(const QueryPlan &plan, sqlite3_value **argv) {
    ScanRequest request;
    int64_t limit = -1;
    int64_t offset = 0;
    for (size_t i = 0; i < plan.values.size(); ++i) {
        switch (plan.values[i].kind) {
            case PlanValue::Bound:
                NarrowBy(request.range, plan.values[i].bound, argv[i]);
                break;
            case PlanValue::Limit:
                limit = sqlite3_value_int64(argv[i]);
                break;
            case PlanValue::Offset:
                offset = std::max<int64_t>(0, sqlite3_value_int64(argv[i]));
                break;
        }
    }
    if (limit >= 0) {
        const auto wanted = static_cast<uint64_t>(limit) + static_cast<uint64_t>(offset);
        request.wanted = std::max<uint64_t>(wanted, 1);
    }
    return request;
}

}  // namespace zazid::sqlite
