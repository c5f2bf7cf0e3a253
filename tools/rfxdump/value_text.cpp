#include "tools/rfxdump/value_text.h"

#include <cctype>
#include <charconv>
#include <set>

#include "host/julian_date.h"

namespace zazid::rfxdump {
namespace {

// Enough for any double in its shortest form.
constexpr size_t kNumberTextSize = 32;

std::string AsciiLowerCase(std::string text) {
    for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::string FormatNumber(double number) {
    char text[kNumberTextSize];
    const auto [end, error] = std::to_chars(text, text + sizeof text, number);
    if (error != std::errc()) return "nan";
    return std::string(text, end);
}

std::string ValueText(const host::Value &value, bool raw, const std::string &nullText) {
    struct Visitor {
        bool raw;
        const std::string &nullText;
        std::string operator()(const host::NullValue &) const { return nullText; }
        std::string operator()(const host::Text &text) const { return raw ? text.bytes : text.utf8; }
        std::string operator()(double number) const { return FormatNumber(number); }
        std::string operator()(const host::CalendarDate &date) const {
            return host::FormatIsoDate(date);
        }
        std::string operator()(int32_t integer) const { return std::to_string(integer); }
    };
    return std::visit(Visitor{raw, nullText}, value);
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
