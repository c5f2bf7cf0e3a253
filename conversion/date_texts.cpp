#include "conversion/date_texts.h"

#include <algorithm>

#include "zazid/host/julian_date.h"
#include "conversion/digit_pairs.h"
#include "conversion/value_text.h"

namespace zazid::rfxdump {
namespace {

constexpr int64_t kLargestPlainYear = 9999;

bool IsFourDigitYear(const host::CalendarDate &date) {
    return date.year >= 0 && date.year <= kLargestPlainYear;
}

char *WritePlain(char *at, const host::CalendarDate &date) {
    const auto year = static_cast<uint32_t>(date.year);
    at = WriteDigitPair(at, year / kPairBase);
    at = WriteDigitPair(at, year % kPairBase);
    *at++ = '-';
    at = WriteDigitPair(at, static_cast<uint32_t>(date.month));
    *at++ = '-';
    return WriteDigitPair(at, static_cast<uint32_t>(date.day));
}

}  // namespace

char *DateTexts::write(char *at, int32_t dayNumber) const {
    const host::CalendarDate date = host::CalendarDateFromJulianDay(int64_t{dateBase_} + dayNumber);
    if (IsFourDigitYear(date)) return WritePlain(at, date);
    // Before the year 0 or after the year 9999: a sign and more digits.
    std::string text;
    AppendIsoDate(text, date);
    return std::copy(text.begin(), text.end(), at);
}

void DateTexts::append(std::string &out, int32_t dayNumber) const {
    char text[kMostDateTextSize];
    out.append(text, static_cast<size_t>(write(text, dayNumber) - text));
}

}  // namespace zazid::rfxdump
