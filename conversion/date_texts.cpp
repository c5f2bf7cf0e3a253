#include "conversion/date_texts.h"

#include "zazid/host/julian_date.h"

namespace zazid::rfxdump {

char *DateTexts::write(char *at, int32_t dayNumber) const {
    return host::WriteIsoDate(at, host::CalendarDateFromJulianDay(int64_t{dateBase_} + dayNumber));
}

void DateTexts::append(std::string &out, int32_t dayNumber) const {
    char text[kMostDateTextSize];
    out.append(text, static_cast<size_t>(write(text, dayNumber) - text));
}

}  // namespace zazid::rfxdump
