#include "tools/rfxdump/date_texts.h"

#include <algorithm>

#include "zazid/host/julian_date.h"
#include "tools/rfxdump/digit_pairs.h"
#include "tools/rfxdump/value_text.h"

namespace zazid::rfxdump {
namespace {

// The days are counted from 1 March of the year 0, so that a leap day
// falls last in its year: the year of March to February.
constexpr int64_t kJulianDayOfMarchFirstYear0 = 1721120;
constexpr uint32_t kDaysPerEra = 146097;  // 400 Gregorian years
constexpr uint32_t kYearsPerCentury = 100;
// The century, and the year and day within it, come from
// one multiply each, as affine functions of four times the day: a quarter
// day past 4 x day + 3 keeps each division exact on its boundaries.
constexpr uint32_t kQuarterDays = 4;
constexpr uint32_t kQuarterDayShift = 3;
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
constexpr uint32_t kLargestPlainYear = 9999;
// Days past 1 March of the year 0 that the unsigned steps take: past the
// year 9999, which ends the plain texts, and far inside uint32_t.
constexpr int64_t kDaysWorkedOut = int64_t{kDaysPerEra} * 26;

struct PlainDate {
    uint32_t year, month, day;
};

// The proleptic Gregorian date `days` after 1 March of the year 0.
PlainDate DateAfterMarchFirstYear0(uint32_t days) {
    const uint32_t quarterDays = kQuarterDays * days + kQuarterDayShift;
    const uint32_t century = quarterDays / kDaysPerEra;
    const uint32_t dayOfCentury = quarterDays % kDaysPerEra / kQuarterDays;
    const uint64_t yearAndDay = kYearFromQuarterDays * (kQuarterDays * dayOfCentury + kQuarterDayShift);
    const auto yearOfCentury = static_cast<uint32_t>(yearAndDay >> kHalfShift);
    const uint32_t dayOfYear = static_cast<uint32_t>(yearAndDay) / kYearFromQuarterDays / kQuarterDays;
    const uint32_t monthAndDay = kMonthStep * dayOfYear + kMonthOffset;
    const uint32_t month = monthAndDay >> kMonthShift;
    const bool nextYear = dayOfYear >= kDaysFromMarchToDecember;  // January or February
    PlainDate date{};
    date.year = kYearsPerCentury * century + yearOfCentury + (nextYear ? 1 : 0);
    date.month = nextYear ? month - kMonthsPerYear : month;
    date.day = (monthAndDay & kMonthFraction) / kMonthStep + 1;
    return date;
}

char *WritePlain(char *at, const PlainDate &date) {
    at = WriteDigitPair(at, date.year / kPairBase);
    at = WriteDigitPair(at, date.year % kPairBase);
    *at++ = '-';
    at = WriteDigitPair(at, date.month);
    *at++ = '-';
    return WriteDigitPair(at, date.day);
}

}  // namespace

char *DateTexts::write(char *at, int32_t dayNumber) const {
    const int64_t julianDay = int64_t{dateBase_} + dayNumber;
    const int64_t days = julianDay - kJulianDayOfMarchFirstYear0;
    if (days >= 0 && days < kDaysWorkedOut) {
        const PlainDate date = DateAfterMarchFirstYear0(static_cast<uint32_t>(days));
        if (date.year <= kLargestPlainYear) return WritePlain(at, date);
    }
    // Before 1 March of the year 0 or after the year 9999: a sign and more digits.
    std::string text;
    AppendIsoDate(text, host::CalendarDateFromJulianDay(julianDay));
    return std::copy(text.begin(), text.end(), at);
}

void DateTexts::append(std::string &out, int32_t dayNumber) const {
    char text[kMostDateTextSize];
    out.append(text, static_cast<size_t>(write(text, dayNumber) - text));
}

}  // namespace zazid::rfxdump
