// Lays out the contents of the field-definition block: the field count and
// one entry per field, continued across 1024-byte pages by the page rule.
#pragma once

#include <cstdint>
#include <vector>

#include "testkit/database_builder.h"

namespace zazid::testkit {

struct FieldTableBytes {
    // The block's bytes from its first byte on, as far as anything is
    // written; the block header (offsets 0 to 3) is left to the caller.
    std::vector<uint8_t> bytes;
    // Offset of each entry from the block's start.
    std::vector<int32_t> entryOffsets;
};

// Throws std::invalid_argument when a name is too long for a 16-bit entry
// length, or when the two walks over the table would need different bytes
// at one position.
FieldTableBytes LayFieldTable(const std::vector<FieldDef> &fields);

}  // namespace zazid::testkit
