// Julian day numbers to calendar dates and ISO 8601 text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "zazid/host/export.h"
#include "zazid/host/value.h"

namespace zazid::host {

// The proleptic Gregorian date of a Julian day number (day 0 is
// 24 November 4714 BC, written year -4713). Exact over the whole int64 range.
ZAZID_HOST_API CalendarDate CalendarDateFromJulianDay(int64_t julianDay);

// Room enough for WriteIsoDate's text of any CalendarDate: a sign and the
// 19 digits of an int64 year, and a dash, a sign and ten digits for each of
// the month and the day.
inline constexpr size_t kMostIsoDateSize = 48;

// "YYYY-MM-DD"; years outside 0 to 9999 get a sign and at least four digits
// (ISO 8601's expanded form), e.g. "-4713-11-24" or "+10000-01-01". Every
// text of a date in the project is this one.
ZAZID_HOST_API std::string FormatIsoDate(const CalendarDate &date);

// FormatIsoDate's text written at `at` (room for kMostIsoDateSize
// characters), without a string; returns the end of what it wrote.
ZAZID_HOST_API char *WriteIsoDate(char *at, const CalendarDate &date);

}  // namespace zazid::host
