// Small helpers for looking at the bytes the builder wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testkit/database_builder.h"

namespace zazid::testkit {

inline std::string TextAt(const std::vector<uint8_t> &bytes, uint32_t pos, size_t count) {
    return std::string(bytes.begin() + pos, bytes.begin() + pos + static_cast<long>(count));
}

inline FieldDef FieldNamed(std::string name, uint8_t type = kText) {
    FieldDef field;
    field.name = std::move(name);
    field.type = type;
    return field;
}

// A field whose entry takes exactly entryLength bytes (16 + its name).
inline FieldDef FieldOfEntryLength(int entryLength) {
    return FieldNamed(std::string(static_cast<size_t>(entryLength - 16), 'p'));
}

}  // namespace zazid::testkit
