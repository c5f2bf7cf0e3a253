#include "zazid/host/julian_date.h"

#include <cstdio>

namespace zazid::host {
namespace {

// Julian day number of 1 March of year 0, the origin of the era arithmetic
// below (eras of 400 years start on 1 March so that leap days fall last).
constexpr int64_t kJulianDayOfMarchFirstYear0 = 1721120;
constexpr int64_t kDaysPerEra = 146097;  // 400 Gregorian years
constexpr int64_t kYearsPerEra = 400;
constexpr int64_t kLargestFourDigitYear = 9999;

int64_t FloorDivide(int64_t value, int64_t divisor) {
    const int64_t quotient = value / divisor;
    return (value % divisor < 0) ? quotient - 1 : quotient;
}

}  // namespace

CalendarDate CalendarDateFromJulianDay(int64_t julianDay) {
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

std::string FormatIsoDate(const CalendarDate &date) {
    char text[48];
    const bool plain = date.year >= 0 && date.year <= kLargestFourDigitYear;
    const long long year = static_cast<long long>(date.year);
    if (plain) {
        std::snprintf(text, sizeof text, "%04lld-%02d-%02d", year, date.month, date.day);
    } else {
        std::snprintf(text, sizeof text, "%+05lld-%02d-%02d", year, date.month, date.day);
    }
    return text;
}

}  // namespace zazid::host
