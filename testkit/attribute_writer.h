// Lays out the contents of the field-attribute block: the records the
// reader steps over, then the width records, then an end marker.
#pragma once

#include <cstdint>
#include <vector>

#include "testkit/database_builder.h"

namespace zazid::testkit {

// The block's bytes from its first byte on, as far as anything is written;
// the block header (offsets 0 to 3) is left to the caller. Throws
// std::invalid_argument when records would overlap where the reader reads.
std::vector<uint8_t> LayAttributeBlock(const std::vector<OtherAttribute> &others,
                                       const std::vector<WidthOverride> &widths);

}  // namespace zazid::testkit
