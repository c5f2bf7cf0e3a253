#include "zazid/host/julian_date.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "zazid/output.h"

namespace zazid::host {
namespace {

// Years count with a year 0, so Julian day 0 falls in year -4713, which is 4714 BC.
struct KnownDay {
    int64_t julianDay;
    CalendarDate date;
};

TEST(JulianDateTest, KnownDaysGiveTheirGregorianDates) {
    const KnownDay cases[] = {
        {SO_DATE_BASE_JULIAN_DAY + 1, {1900, 1, 1}},       // day value 1
        {SO_DATE_BASE_JULIAN_DAY + 59, {1900, 2, 28}},
        {SO_DATE_BASE_JULIAN_DAY + 60, {1900, 3, 1}},      // 1900 is no leap year
        {SO_DATE_BASE_JULIAN_DAY + 65535, {2079, 6, 5}},   // the largest day value
        {2440588, {1970, 1, 1}},
        {2451604, {2000, 2, 29}},                          // 2000 is a leap year
        {2465443, {2038, 1, 19}},
        {2465444, {2038, 1, 20}},
        {2299161, {1582, 10, 15}},
        {2299160, {1582, 10, 14}},                         // proleptic, no gap
        {0, {-4713, 11, 24}},
        {-1, {-4713, 11, 23}},
    };
    for (const KnownDay &known : cases) {
        const CalendarDate date = CalendarDateFromJulianDay(known.julianDay);
        EXPECT_EQ(date, known.date) << "Julian day " << known.julianDay << " gave "
                                    << FormatIsoDate(date);
    }
}

// Walks the calendar one day at a time from 31 December 1899, an oracle
// independent of the era arithmetic under test.
CalendarDate DayAfter(CalendarDate date) {
    static const int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (date.year % 4 == 0 && date.year % 100 != 0) || date.year % 400 == 0;
    // February 1900 gets 28 days, since 1900 divides by 100 but not by 400; February 2000 gets 29.
    const int monthLength = kDaysInMonth[date.month - 1] + (date.month == 2 && leap ? 1 : 0);
    if (++date.day > monthLength) {
        date.day = 1;
        if (++date.month > 12) {
            date.month = 1;
            ++date.year;
        }
    }
    return date;
}

TEST(JulianDateTest, EveryDayValueOfTheDateFieldMatchesACalendarWalk) {
    // This is day value 0. The loop advances before it compares, so day value 1 meets 1 January
    // 1900.
    CalendarDate expected{1899, 12, 31};
    for (int64_t day = 1; day <= 65535; ++day) {
        expected = DayAfter(expected);
        const CalendarDate date = CalendarDateFromJulianDay(SO_DATE_BASE_JULIAN_DAY + day);
        ASSERT_EQ(date, expected) << "day value " << day << " gave " << FormatIsoDate(date);
    }
}

// The years 0 to past 10 000 take the unsigned multiply steps; the walk
// also crosses both of their ends into the general arithmetic.
TEST(JulianDateTest, EveryDayFromTheYear0ToPastTheYear10400MatchesACalendarWalk) {
    constexpr int64_t kFirstOfJanuaryYear0 = 1721060;
    // 26 * 146097 + 1000 is 3799522 days, which ends the walk in September 10402.
    constexpr int64_t kDaysWalked = 146097 * 26 + 1000;  // 26 eras of 400 years and more
    CalendarDate expected{-1, 12, 31};
    // Ties the walk's start to the conversion: day 1721059 must be the last day of year -1.
    ASSERT_EQ(CalendarDateFromJulianDay(kFirstOfJanuaryYear0 - 1), expected);
    for (int64_t day = kFirstOfJanuaryYear0; day <= kFirstOfJanuaryYear0 + kDaysWalked; ++day) {
        expected = DayAfter(expected);
        const CalendarDate date = CalendarDateFromJulianDay(day);
        ASSERT_EQ(date, expected) << "Julian day " << day << " gave " << FormatIsoDate(date);
    }
}

TEST(JulianDateTest, IsoTextPadsAndSignsTheYear) {
    const std::pair<CalendarDate, const char *> cases[] = {
        {{1900, 1, 1}, "1900-01-01"},
        {{2079, 6, 5}, "2079-06-05"},
        {{5, 3, 9}, "0005-03-09"},
        {{0, 12, 31}, "0000-12-31"},
        {{-4713, 11, 24}, "-4713-11-24"},
        {{-1, 1, 1}, "-0001-01-01"},
        {{10000, 1, 1}, "+10000-01-01"},
        {{11758563, 1, 1}, "+11758563-01-01"},
        {{std::numeric_limits<int64_t>::min(), 1, 1}, "-9223372036854775808-01-01"},
        {{std::numeric_limits<int64_t>::max(), 1, 1}, "+9223372036854775807-01-01"},
        // Months and days outside two digits keep all of theirs, as printf's %02d.
        {{2000, 0, 100}, "2000-00-100"},
        {{2000, -5, 7}, "2000--5-07"},
        {{-3, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()},
         "-0003--2147483648-2147483647"},
    };
    for (const auto &[date, text] : cases) {
        EXPECT_EQ(FormatIsoDate(date), text);
        char written[kMostIsoDateSize];
        EXPECT_EQ(std::string(written, WriteIsoDate(written, date)), text);
    }
}

// No exact dates are expected at the 32-bit limits, just a month and a day within calendar range.
TEST(JulianDateTest, ExtremeJulianDaysStayValidDates) {
    for (const int64_t day : {int64_t{INT32_MIN}, int64_t{INT32_MAX}}) {
        const CalendarDate date = CalendarDateFromJulianDay(day);
        EXPECT_GE(date.month, 1);
        EXPECT_LE(date.month, 12);
        EXPECT_GE(date.day, 1);
        EXPECT_LE(date.day, 31);
    }
}

// At both ends of int64 the days still follow one another as the calendar
// walks (the era arithmetic must not overflow there).
TEST(JulianDateTest, TheDaysAtBothEndsOfInt64FollowTheCalendarWalk) {
    constexpr int64_t kDaysWalked = 800;  // past two new years and a leap day
    for (const int64_t first : {INT64_MIN, INT64_MAX - kDaysWalked}) {
        CalendarDate expected = CalendarDateFromJulianDay(first);
        for (int64_t walked = 1; walked <= kDaysWalked; ++walked) {
            expected = DayAfter(expected);
            const int64_t day = first + walked;
            const CalendarDate date = CalendarDateFromJulianDay(day);
            ASSERT_EQ(date, expected) << "Julian day " << day << " gave " << FormatIsoDate(date);
        }
    }
}

}  // namespace
}  // namespace zazid::host
