#include "tools/rfxdump/date_texts.h"

#include <algorithm>

#include "zazid/host/julian_date.h"
#include "tools/rfxdump/value_text.h"

namespace zazid::rfxdump {

DateTexts &DateTexts::For(int32_t dateBase) {
    thread_local DateTexts table(dateBase);
    if (table.dateBase_ != dateBase) table.restart(dateBase);
    return table;
}

DateTexts::DateTexts(int32_t dateBase)
    : dateBase_(dateBase), known_(kDayNumbers, kNotYet),
      texts_(new std::array<char, kPlainLength>[kDayNumbers]) {}

void DateTexts::restart(int32_t dateBase) {
    dateBase_ = dateBase;
    std::fill(known_.begin(), known_.end(), kNotYet);
}

void DateTexts::appendComputed(std::string &out, int64_t julianDay) {
    AppendIsoDate(out, host::CalendarDateFromJulianDay(julianDay));
}

void DateTexts::append(std::string &out, int32_t dayNumber) {
    const int64_t julianDay = int64_t{dateBase_} + dayNumber;
    if (dayNumber < 0 || static_cast<size_t>(dayNumber) >= kDayNumbers) {
        appendComputed(out, julianDay);
        return;
    }
    const auto day = static_cast<size_t>(dayNumber);
    std::array<char, kPlainLength> &text = texts_[day];
    if (known_[day] == kNotYet) {
        const size_t start = out.size();
        appendComputed(out, julianDay);
        const size_t length = out.size() - start;
        // Dates outside the years 0 to 9999 have a longer text (or a sign)
        // and are worked out each time.
        known_[day] = length == kPlainLength ? kPlain : kOther;
        if (length == kPlainLength) std::copy_n(out.data() + start, kPlainLength, text.data());
        return;
    }
    if (known_[day] == kPlain) {
        out.append(text.data(), kPlainLength);
        return;
    }
    appendComputed(out, julianDay);
}

}  // namespace zazid::rfxdump
