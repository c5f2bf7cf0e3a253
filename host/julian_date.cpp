#include "zazid/host/julian_date.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace zazid::host {
namespace {

// Julian day number of 1 March of year 0, the origin of the era arithmetic
// below (eras of 400 years start on 1 March so that leap days fall last).
constexpr int64_t kJulianDayOfMarchFirstYear0 = 1721120;
constexpr int64_t kDaysPerEra = 146097;  // 400 Gregorian years
constexpr int64_t kYearsPerEra = 400;
constexpr int64_t kLargestFourDigitYear = 9999;
// Days from the origin and their era times kDaysPerEra stay within int64
// from this Julian day on; days before it are shifted up by whole eras.
constexpr int64_t kLowestJulianDayFromOrigin =
    std::numeric_limits<int64_t>::min() + kJulianDayOfMarchFirstYear0 + kDaysPerEra;
constexpr int64_t kErasShiftedUp = 13;
static_assert(kErasShiftedUp * kDaysPerEra >= kJulianDayOfMarchFirstYear0 + kDaysPerEra);

// From the same origin, for the first 26 eras (past the year 10 000), in
// unsigned 32-bit steps: the century, and the year and day within it, come
// from one multiply each, as affine functions of four times the day (a
// quarter day past 4 x day + 3 keeps each division exact on its boundaries).
// Dates are converted per value while records are written, where the
// divisions of the general form cost more than the rest of a date's text.
constexpr uint32_t kQuarterDays = 4;
constexpr uint32_t kQuarterDayShift = 3;
constexpr uint32_t kYearsPerCentury = 100;
// 2^32 x 4 / 1461 (the days of four years), rounded up: the year of the
// century is the high half of the product, the day of the year its low half.
constexpr uint64_t kYearFromQuarterDays = 2939745;
constexpr int kHalfShift = 32;
// The month and day of a year that starts on 1 March: months of 153 days
// per 5, as 2141 / 2^16 per day with the offset that puts 1 March at 3.
constexpr uint32_t kMonthStep = 2141;
constexpr uint32_t kMonthOffset = 197913;
constexpr int kMonthShift = 16;
constexpr uint32_t kMonthFraction = (1U << kMonthShift) - 1;
constexpr uint32_t kDaysFromMarchToDecember = 306;
constexpr uint32_t kMonthsPerYear = 12;
constexpr int64_t kDaysInUnsignedSteps = kDaysPerEra * 26;

// The date `days` after 1 March of the year 0, for days below
// kDaysInUnsignedSteps.
CalendarDate DateAfterMarchFirstYear0(uint32_t days) {
    const uint32_t quarterDays = kQuarterDays * days + kQuarterDayShift;
    const uint32_t century = quarterDays / static_cast<uint32_t>(kDaysPerEra);
    const uint32_t dayOfCentury = quarterDays % static_cast<uint32_t>(kDaysPerEra) / kQuarterDays;
    const uint64_t yearAndDay = kYearFromQuarterDays * (kQuarterDays * dayOfCentury + kQuarterDayShift);
    const auto yearOfCentury = static_cast<uint32_t>(yearAndDay >> kHalfShift);
    const uint32_t dayOfYear = static_cast<uint32_t>(yearAndDay) / kYearFromQuarterDays / kQuarterDays;
    const uint32_t monthAndDay = kMonthStep * dayOfYear + kMonthOffset;
    const uint32_t month = monthAndDay >> kMonthShift;
    const bool nextYear = dayOfYear >= kDaysFromMarchToDecember;  // January or February
    CalendarDate date;
    date.year = kYearsPerCentury * century + yearOfCentury + (nextYear ? 1 : 0);
    date.month = static_cast<int>(nextYear ? month - kMonthsPerYear : month);
    date.day = static_cast<int>((monthAndDay & kMonthFraction) / kMonthStep + 1);
    return date;
}

int64_t FloorDivide(int64_t value, int64_t divisor) {
    const int64_t quotient = value / divisor;
    return (value % divisor < 0) ? quotient - 1 : quotient;
}

constexpr int kLargestTwoDigitNumber = 99;
constexpr uint64_t kYearDigits = 4;
constexpr uint64_t kDecimalBase = 10;
constexpr size_t kMostInt64Digits = 20;

char Digit(uint64_t value) { return static_cast<char>('0' + value % kDecimalBase); }

uint64_t Magnitude(int64_t value) {
    return value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

// The digits of value, with zeros in front to make at least four.
char *WriteYearDigits(char *at, uint64_t value) {
    char digits[kMostInt64Digits];
    char *end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const auto count = static_cast<size_t>(end - digits);
    for (size_t i = count; i < kYearDigits; ++i) *at++ = '0';
    return std::copy(digits, end, at);
}

// A month or a day in two digits; one outside 0 to 99 in all of its digits
// (and its sign).
char *WriteMonthOrDay(char *at, int value) {
    if (value >= 0 && value <= kLargestTwoDigitNumber) {
        const auto digits = static_cast<uint64_t>(value);
        *at++ = Digit(digits / kDecimalBase);
        *at++ = Digit(digits);
        return at;
    }
    return std::to_chars(at, at + kMostInt64Digits, value).ptr;
}

}  // namespace

CalendarDate CalendarDateFromJulianDay(int64_t julianDay) {
    // Unsigned, so that one comparison tells the first 26 eras and no day
    // overflows.
    const uint64_t fromOrigin =
        static_cast<uint64_t>(julianDay) - static_cast<uint64_t>(kJulianDayOfMarchFirstYear0);
    if (fromOrigin < static_cast<uint64_t>(kDaysInUnsignedSteps)) {
        return DateAfterMarchFirstYear0(static_cast<uint32_t>(fromOrigin));
    }
    if (julianDay < kLowestJulianDayFromOrigin) {
        // The same day of the calendar whole eras later, its year moved back.
        CalendarDate date = CalendarDateFromJulianDay(julianDay + kErasShiftedUp * kDaysPerEra);
        date.year -= kErasShiftedUp * kYearsPerEra;
        return date;
    }
    const int64_t days = julianDay - kJulianDayOfMarchFirstYear0;
    const int64_t era = FloorDivide(days, kDaysPerEra);
    const int64_t dayOfEra = days - era * kDaysPerEra;  // 0 to 146096
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;  // 0 = March
    CalendarDate date;
    date.day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    date.month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    date.year = yearOfEra + era * kYearsPerEra + (date.month <= 2 ? 1 : 0);
    return date;
}

char *WriteUnusualIsoDate(char *at, const CalendarDate &date) {
    if (date.year >= 0 && date.year <= kLargestFourDigitYear) {
        at = WriteYearDigits(at, static_cast<uint64_t>(date.year));
    } else {
        // Before the year 0 or after the year 9999: a sign and at least
        // four digits.
        *at++ = date.year < 0 ? '-' : '+';
        at = WriteYearDigits(at, Magnitude(date.year));
    }
    *at++ = '-';
    at = WriteMonthOrDay(at, date.month);
    *at++ = '-';
    return WriteMonthOrDay(at, date.day);
}

std::string FormatIsoDate(const CalendarDate &date) {
    char text[kMostIsoDateSize];
    return std::string(text, WriteIsoDate(text, date));
}

}  // namespace zazid::host
