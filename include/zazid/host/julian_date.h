// Julian day numbers to calendar dates and ISO 8601 text.
#pragma once

#include <cstdint>
#include <string>

#include "zazid/host/export.h"
#include "zazid/host/value.h"

namespace zazid::host {

// The proleptic Gregorian date of a Julian day number (day 0 is
// 24 November 4714 BC, written year -4713). Exact over the whole int64 range.
ZAZID_HOST_API CalendarDate CalendarDateFromJulianDay(int64_t julianDay);

// "YYYY-MM-DD"; years outside 0 to 9999 get a sign and at least four digits
// (ISO 8601's expanded form), e.g. "-4713-11-24" or "+10000-01-01".
ZAZID_HOST_API std::string FormatIsoDate(const CalendarDate &date);

}  // namespace zazid::host
