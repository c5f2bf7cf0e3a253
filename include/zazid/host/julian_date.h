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

// FormatIsoDate's text of a date WriteIsoDate does not write itself: a year
// outside 0 to 9999, or a month or a day outside 0 to 99.
ZAZID_HOST_API char *WriteUnusualIsoDate(char *at, const CalendarDate &date);

// FormatIsoDate's text written at `at` (room for kMostIsoDateSize
// characters), without a string; returns the end of what it wrote. Inline
// for the usual dates, which converters write once per value.
inline char *WriteIsoDate(char *at, const CalendarDate &date) {
    constexpr int64_t kLargestFourDigitYear = 9999;
    constexpr int kLargestTwoDigitNumber = 99;
    if (date.year < 0 || date.year > kLargestFourDigitYear || date.month < 0 ||
        date.month > kLargestTwoDigitNumber || date.day < 0 || date.day > kLargestTwoDigitNumber) {
        return WriteUnusualIsoDate(at, date);
    }
    // Unsigned 32-bit pairs of digits: the cheapest divisions.
    constexpr uint32_t kBase = 10;
    constexpr uint32_t kPairBase = 100;
    const auto pair = [](char *to, uint32_t value) {
        to[0] = static_cast<char>('0' + value / kBase);
        to[1] = static_cast<char>('0' + value % kBase);
    };
    const auto year = static_cast<uint32_t>(date.year);
    pair(at, year / kPairBase);
    pair(at + 2, year % kPairBase);
    at[4] = '-';
    pair(at + 5, static_cast<uint32_t>(date.month));
    at[7] = '-';
    pair(at + 8, static_cast<uint32_t>(date.day));
    at += 10;
    return at;
}

}  // namespace zazid::host
