// How a query reads an rfx table. xBestIndex hands every usable constraint
// on the record number (the rowid and _record) to xFilter, which narrows
// the records read by them, and LIMIT and OFFSET, which size the first
// batch; the plan (the columns the query uses and what each of xFilter's
// values constrains) travels in idxStr as text: the columns used in
// hexadecimal, a colon, then one letter per value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sqlite/record_range.h"
#include "sqlite/sqlite_api.h"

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

// xBestIndex for a table of `records` records whose record number is the
// rowid and column `recordColumn`. SQLite still checks each row against
// the constraints (omit stays 0), so that values of any type compare as
// SQLite compares them; the rows come in record-number order.
int PlanScan(sqlite3_index_info &info, int recordColumn, uint64_t records);

// What xFilter's values ask for: the records to read, and how many rows the
// query takes at most (LIMIT plus OFFSET; 0 when unknown).
struct ScanRequest {
    RecordRange range;
    uint64_t wanted = 0;
};
ScanRequest RequestOf(const QueryPlan &plan, sqlite3_value **argv);

}  // namespace zazid::sqlite
