// The YYYY-MM-DD texts of a database's dates, each worked out once: a date
// is stored as a 16-bit day number, so a table of 65 536 texts per date
// base holds every one, and the calendar arithmetic runs once per distinct
// day instead of once per value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zazid::rfxdump {

class DateTexts {
public:
    // The table for dates counted from dateBase (the Julian day of day
    // number 0), one per thread, reused from file to file while the base is
    // the same.
    static DateTexts &For(int32_t dateBase);

    // Appends the text AppendIsoDate gives for the calendar day of
    // dateBase + dayNumber.
    void append(std::string &out, int32_t dayNumber);

private:
    static constexpr size_t kDayNumbers = 65536;
    static constexpr size_t kPlainLength = 10;  // YYYY-MM-DD
    enum Known : uint8_t { kNotYet, kPlain, kOther };

    explicit DateTexts(int32_t dateBase);
    void restart(int32_t dateBase);
    static void appendComputed(std::string &out, int64_t julianDay);

    int32_t dateBase_;
    std::vector<uint8_t> known_;  // a Known per day number
    std::unique_ptr<std::array<char, kPlainLength>[]> texts_;  // filled where known_ is kPlain
};

}  // namespace zazid::rfxdump
