#include "conversion/location_columns.h"

#include <algorithm>
#include <iterator>
#include <cstdint>
#include <limits>

namespace zazid::rfxdump {
namespace {

constexpr const char *kLocationColumns[kLocationColumnCount] = {"_record", "_block", "_offset"};

// The filter keeps file positions and record counts in 32 bits, so every
// location fits an integer value; a larger one is kept at the limit.
int32_t AsInteger(int64_t number) {
    return static_cast<int32_t>(std::clamp<int64_t>(number, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

}  // namespace

std::vector<std::string> LocationColumnNames() {
    return std::vector<std::string>(std::begin(kLocationColumns), std::end(kLocationColumns));
}

std::vector<host::FieldDefinition> WithLocationFields(std::vector<host::FieldDefinition> fields) {
    for (const char *name : kLocationColumns) {
        host::FieldDefinition field;
        field.name = field.nameUtf8 = name;
        field.kind = host::FieldKind::Integer;
        fields.push_back(std::move(field));
    }
    return fields;
}

std::array<int32_t, kLocationColumnCount> LocationIntegers(uint64_t number, int64_t blockOffset,
                                                          int64_t slotOffset) {
    return {AsInteger(static_cast<int64_t>(number)), AsInteger(blockOffset), AsInteger(slotOffset)};
}

}  // namespace zazid::rfxdump
