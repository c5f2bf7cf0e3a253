// The YYYY-MM-DD texts of a database's dates. A date is stored as a day
// number counted from the database's date base; each is worked out by
// host::CalendarDateFromJulianDay (a few multiplies for the usual years, no
// table to miss in the cache) and written by host::WriteIsoDate without a
// string in between.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zazid::rfxdump {

// Room enough for any date's text: a sign, the years of any Julian day an
// int32 base and day number reach, "-MM-DD".
inline constexpr size_t kMostDateTextSize = 24;

class DateTexts {
public:
    // Dates counted from dateBase (the Julian day of day number 0).
    explicit DateTexts(int32_t dateBase) : dateBase_(dateBase) {}

    // Writes host::WriteIsoDate's text for the calendar day of
    // dateBase + dayNumber at `at` (room for kMostDateTextSize characters)
    // and returns its end.
    char *write(char *at, int32_t dayNumber) const;
    // The same text appended to out.
    void append(std::string &out, int32_t dayNumber) const;

    int32_t dateBase() const { return dateBase_; }

private:
    int32_t dateBase_;
};

}  // namespace zazid::rfxdump
