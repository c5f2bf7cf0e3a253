// The columns --with-location adds after the data columns: each record's
// number in file order (_record), its data block's file position (_block)
// and its slot's file position (_offset), as integers in every format.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "zazid/host/field_definition.h"

namespace zazid::rfxdump {

// The location columns' names, which no field of a database keeps when
// they are added (UniqueColumnNames renames such a field).
std::vector<std::string> LocationColumnNames();

// The fields with the three location columns after them.
std::vector<host::FieldDefinition> WithLocationFields(std::vector<host::FieldDefinition> fields);

inline constexpr size_t kLocationColumnCount = 3;

// A record's location as the integers of the location columns.
std::array<int32_t, kLocationColumnCount> LocationIntegers(uint64_t number, int64_t blockOffset,
                                                          int64_t slotOffset);

}  // namespace zazid::rfxdump
