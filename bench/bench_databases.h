// The databases the benchmarks and the comparison script read, made with the
// testkit builder from fixed pseudo-random rows, so every run reads the same
// bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/layout.h"
#include "testkit/database_builder.h"

namespace zazid::bench {

// The most data blocks and fields a database can have.
using layout::kMaxDataBlocks;
using layout::kMaxFields;

// A built database and the value type of each of its fields.
struct BenchDatabase {
    testkit::BuiltDatabase built;
    std::vector<uint8_t> fieldTypes;
};

// 99 blocks of 32 KB (the largest block whose type-1 texts can all be
// reached), each record mixing numbers, a date, an integer, a short and a
// longer type-1 text and a long text (mostly inline, some in blocks).
BenchDatabase MixedDatabase();

// 99 blocks of 1 MB of five number fields: the largest realistic file.
BenchDatabase NumberDatabase();

// 250 fields of all types in one block of a few records.
BenchDatabase WideDatabase();

// One block of `records` records of the comparison rows (below) in a block
// of 1 KB x 2^exponent.
BenchDatabase SingleBlockDatabase(int records, uint8_t exponent);

// The comparison rows: five columns (ID integer, NAME text, BORN date,
// AMOUNT number, RATE number), the kind of table the other tools handle too.
// `blocks` blocks of 1 KB x 2^exponent, filled; `seed` varies the rows.
BenchDatabase CompareDatabase(int blocks, uint8_t exponent, uint32_t seed);

// The workloads of bench/compare, which filter_bench reads too.
// large.rfx: 99 blocks of 32 KB of the comparison rows.
BenchDatabase LargeCompareDatabase();
// small/NNNN.rfx: one 4 KB block of the comparison rows, varied by n.
inline constexpr int kSmallDatabaseCount = 1000;
BenchDatabase SmallCompareDatabase(int n);

// Records in a built database (the sum of its blocks' record counts).
int64_t RecordCount(const testkit::BuiltDatabase &database);

}  // namespace zazid::bench
