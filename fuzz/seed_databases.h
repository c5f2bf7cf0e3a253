// Database files of every shape the builder can make, and damaged copies of
// them: the seeds of the fuzz corpora and the inputs of the robustness tests.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace zazid::fuzz {

struct NamedDatabase {
    std::string name;
    std::vector<uint8_t> bytes;
    int fieldCount = -1;   // as built; -1 for a damaged file
    int recordCount = -1;  // records in all data blocks; -1 for a damaged file
};

// Names a database in test output.
inline void PrintTo(const NamedDatabase &db, std::ostream *out) { *out << db.name; }

// Well-formed databases: every field type and value encoding, texts split
// into pieces, names across page boundaries, width records, several data
// blocks and block sizes, no fields, no records.
std::vector<NamedDatabase> ValidDatabases();

// The valid databases cut short and patched: broken and circular chains,
// bad size exponents, counts out of range, lengths that do not advance,
// values pointing nowhere, tables the filter cannot hold.
std::vector<NamedDatabase> DamagedDatabases();

}  // namespace zazid::fuzz
