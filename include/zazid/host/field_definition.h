// The definition of one field (column) of a database, as the reading API
// gives it: the filter's SoFieldInfo with its name decoded and its value
// kind worked out.
#pragma once

#include <cstdint>
#include <string>

#include "zazid/host/export.h"
#include "zazid/output.h"

namespace zazid::host {

// What the values of a field are.
enum class FieldKind { Text, Number, Date, Integer, Other };

struct FieldDefinition {
    std::string name;      // the bytes as stored (at most 39)
    std::string nameUtf8;  // decoded from the database's code page
    FieldKind kind = FieldKind::Other;
    int32_t width = 0;
    // Display information as the filter gives it.
    uint32_t typeCode = 0;
    uint32_t subtype = 0;
    uint32_t displayFlags = 0;
    uint32_t displayParam = 0;
    uint32_t alignment = 0;
};

// The subtype the filter gives a date field; an integer field has 0.
inline constexpr uint32_t kDateSubtype = SO_DATE_SUBTYPE;

// Dates and integers share a type code and are told apart by the subtype,
// which the filter writes for both.
ZAZID_HOST_API FieldKind KindOf(const SoFieldInfo &info);

// "text", "number", "date", "integer" or "other".
ZAZID_HOST_API const char *KindName(FieldKind kind);

}  // namespace zazid::host
