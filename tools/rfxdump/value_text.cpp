#include "tools/rfxdump/value_text.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "zazid/host/julian_date.h"
#include "tools/rfxdump/short_decimal.h"

namespace zazid::rfxdump {
namespace {

// Enough for any double in its shortest form.
constexpr size_t kNumberTextSize = 32;
// Enough for any int32_t with its sign.
constexpr size_t kIntegerTextSize = 12;
constexpr int64_t kLargestFourDigitYear = 9999;
constexpr int kLargestTwoDigitNumber = 99;
constexpr std::string_view kUnformattableNumber = "nan";

char Digit(int64_t value) { return static_cast<char>('0' + value); }

// Dates that print as YYYY-MM-DD with every part in its plain digits.
bool IsPlainDate(const host::CalendarDate &date) {
    return date.year >= 0 && date.year <= kLargestFourDigitYear && date.month >= 0 &&
           date.month <= kLargestTwoDigitNumber && date.day >= 0 &&
           date.day <= kLargestTwoDigitNumber;
}

}  // namespace

std::string AsciiLowerCase(std::string text) {
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string FormatNumber(double number) {
    std::string text;
    AppendNumber(text, number);
    return text;
}

void AppendNumber(std::string &out, double number) {
    char text[std::max(kNumberTextSize, kShortDecimalSize)];
    if (const size_t length = ShortDecimal(number, text); length > 0) {
        out.append(text, length);
        return;
    }
    const auto [end, error] = std::to_chars(text, text + sizeof text, number);
    if (error != std::errc()) {
        out += kUnformattableNumber;
        return;
    }
    out.append(text, static_cast<size_t>(end - text));
}

void AppendIsoDate(std::string &out, const host::CalendarDate &date) {
    if (!IsPlainDate(date)) {
        out += host::FormatIsoDate(date);
        return;
    }
    const char text[] = {Digit(date.year / 1000),     Digit(date.year / 100 % 10),
                         Digit(date.year / 10 % 10),  Digit(date.year % 10),
                         '-',                         Digit(date.month / 10),
                         Digit(date.month % 10),      '-',
                         Digit(date.day / 10),        Digit(date.day % 10)};
    out.append(text, sizeof text);
}

void AppendInteger(std::string &out, int32_t integer) {
    char text[kIntegerTextSize];
    char *end = std::to_chars(text, text + sizeof text, integer).ptr;
    out.append(text, static_cast<size_t>(end - text));
}

void AppendValueText(std::string &out, const host::Value &value, bool raw,
                     std::string_view nullText) {
    struct Visitor {
        std::string &out;
        bool raw;
        std::string_view nullText;
        void operator()(const host::NullValue &) const { out += nullText; }
        void operator()(const host::Text &text) const { out += raw ? text.bytes : text.utf8; }
        void operator()(double number) const { AppendNumber(out, number); }
        void operator()(const host::CalendarDate &date) const { AppendIsoDate(out, date); }
        void operator()(int32_t integer) const { AppendInteger(out, integer); }
    };
    std::visit(Visitor{out, raw, nullText}, value);
}

std::string ValueText(const host::Value &value, bool raw, const std::string &nullText) {
    std::string text;
    AppendValueText(text, value, raw, nullText);
    return text;
}

std::vector<std::string> UniqueColumnNames(const std::vector<host::FieldDefinition> &fields) {
    std::vector<std::string> names;
    std::set<std::string> taken;  // in ASCII lower case
    for (size_t i = 0; i < fields.size(); ++i) {
        const std::string base =
            fields[i].nameUtf8.empty() ? "field_" + std::to_string(i + 1) : fields[i].nameUtf8;
        std::string name = base;
        for (int suffix = 2; taken.count(AsciiLowerCase(name)) != 0; ++suffix) {
            name = base + "_" + std::to_string(suffix);
        }
        taken.insert(AsciiLowerCase(name));
        names.push_back(name);
    }
    return names;
}

}  // namespace zazid::rfxdump
