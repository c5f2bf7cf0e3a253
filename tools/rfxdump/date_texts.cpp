#include "tools/rfxdump/date_texts.h"

#include <algorithm>

#include "zazid/host/julian_date.h"
#include "tools/rfxdump/digit_pairs.h"
#include "tools/rfxdump/value_text.h"

namespace zazid::rfxdump {
namespace {

// The days are counted from 1 March of the year 0, so that eras of 400
// years start on 1 March and a leap day falls last in its year.
constexpr int64_t kJulianDayOfMarchFirstYear0 = 1721120;
constexpr uint32_t kDaysPerEra = 146097;  // 400 Gregorian years
constexpr uint32_t kYearsPerEra = 400;
constexpr uint32_t kDaysPerYear = 365;
constexpr uint32_t kDaysPerFourYears = 1460;    // less the leap day
constexpr uint32_t kDaysPerCentury = 36524;
constexpr uint32_t kLastDayOfEra = kDaysPerEra - 1;
// Months from March: a month m starts on day (153 m + 2) / 5 of the year.
constexpr uint32_t kDaysPerFiveMonths = 153;
constexpr uint32_t kMonthsPerStep = 5;
constexpr uint32_t kMonthsFromMarchToDecember = 10;
constexpr uint32_t kMarch = 3;
constexpr uint32_t kMonthsPerYear = 12;
constexpr uint32_t kFebruary = 2;
constexpr uint32_t kLargestPlainYear = 9999;
// Days past 1 March of the year 0 that the unsigned steps take: past the
// year 9999, which ends the plain texts.
constexpr int64_t kDaysWorkedOut = int64_t{kDaysPerEra} * 26;

struct PlainDate {
    uint32_t year, month, day;
};

// The proleptic Gregorian date `days` after 1 March of the year 0.
PlainDate DateAfterMarchFirstYear0(uint32_t days) {
    const uint32_t era = days / kDaysPerEra;
    const uint32_t dayOfEra = days - era * kDaysPerEra;
    const uint32_t yearOfEra = (dayOfEra - dayOfEra / kDaysPerFourYears +
                                dayOfEra / kDaysPerCentury - dayOfEra / kLastDayOfEra) /
                               kDaysPerYear;
    const uint32_t dayOfYear = dayOfEra - (kDaysPerYear * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const uint32_t monthFromMarch = (kMonthsPerStep * dayOfYear + 2) / kDaysPerFiveMonths;
    PlainDate date{};
    date.day = dayOfYear - (kDaysPerFiveMonths * monthFromMarch + 2) / kMonthsPerStep + 1;
    date.month = monthFromMarch < kMonthsFromMarchToDecember ? monthFromMarch + kMarch
                                                             : monthFromMarch + kMarch - kMonthsPerYear;
    date.year = yearOfEra + era * kYearsPerEra + (date.month <= kFebruary ? 1 : 0);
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
