// Readable test failure messages for the reading API's value types.
#pragma once

#include <ostream>

#include <gtest/gtest.h>

#include "zazid/host/result.h"
#include "zazid/host/value.h"

namespace zazid::host {

// GoogleTest finds these overloads by argument-dependent lookup, so they have to stay in the
// namespace of the types they print.
inline void PrintTo(const NullValue &, std::ostream *out) { *out << "null"; }
// Both members go through GoogleTest's own printer, so a mismatch in either one shows.
inline void PrintTo(const Text &text, std::ostream *out) {
    *out << "text(" << testing::PrintToString(text.bytes) << ", "
         << testing::PrintToString(text.utf8) << ")";
}
inline void PrintTo(const CalendarDate &date, std::ostream *out) {
    *out << date.year << "-" << date.month << "-" << date.day;
}
inline void PrintTo(ErrorCode code, std::ostream *out) { *out << ErrorCodeName(code); }

}  // namespace zazid::host
