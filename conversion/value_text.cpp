#include "conversion/value_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <set>

#include "zazid/host/julian_date.h"
#include "conversion/date_texts.h"
#include "conversion/short_decimal.h"
#include "conversion/utf8_text.h"

namespace zazid::rfxdump {
namespace {

// Enough for any double in std::to_chars' shortest form.
constexpr size_t kNumberTextSize = 32;
// Enough for any int32_t with its sign.
constexpr size_t kIntegerTextSize = 12;
static_assert(kMostNumberTextSize >= kShortDecimalSize && kMostNumberTextSize >= kNumberTextSize);
static_assert(kMostValueTextSize >= kMostNumberTextSize && kMostValueTextSize >= kMostDateTextSize &&
              kMostValueTextSize >= kIntegerTextSize);
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;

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

namespace {

constexpr std::string_view kNotANumber = "NaN";
// The spelling that pandas, DuckDB, PostgreSQL and Python's float() all read
// as a number; "Infinity" makes some of them take the column for text.
constexpr std::string_view kInfinity = "inf";
// From here on every double is an integer, and readers that take a plain
// integer for a 64-bit one could overflow: exponent form.
constexpr double kFirstUnsafeInteger = 0x1p53;
// Fixed notation holds the decimal point this far right of the first digit
// and this far left of it (0.000001).
constexpr int kMostFixedIntegerDigits = 21;
constexpr int kMostFixedLeadingZeros = 6;
// Below this the fast path would need exponent form.
constexpr double kSmallestFixedMagnitude = 1e-6;

// Writes `count` characters c at `at` and returns the end.
char *WriteRepeated(char *at, size_t count, char c) {
    std::memset(at, c, count);
    return at + count;
}

char *WriteText(char *at, std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

// The digits and decimal exponent of std::to_chars' shortest scientific
// form, laid out as ECMAScript's Number-to-String does (without its
// integer form for large numbers), written at `at`.
char *WriteLaidOut(char *at, std::string_view scientific, bool unsafeInteger) {
    const size_t e = scientific.find('e');
    std::string_view mantissa = scientific.substr(0, e);
    int exponent = 0;
    std::from_chars(scientific.data() + e + 1 + (scientific[e + 1] == '+' ? 1 : 0),
                    scientific.data() + scientific.size(), exponent);
    if (!mantissa.empty() && mantissa[0] == '-') {
        *at++ = '-';
        mantissa.remove_prefix(1);
    }
    char digits[kNumberTextSize];
    size_t count = 0;
    for (const char c : mantissa) {
        if (c != '.') digits[count++] = c;
    }
    const std::string_view all(digits, count);
    const int point = exponent + 1;  // digits before the decimal point
    const auto digitCount = static_cast<int>(count);
    if (unsafeInteger || point > kMostFixedIntegerDigits || point <= -kMostFixedLeadingZeros) {
        *at++ = digits[0];
        if (count > 1) {
            *at++ = '.';
            at = WriteText(at, all.substr(1));
        }
        at = WriteText(at, exponent < 0 ? "e-" : "e+");
        return std::to_chars(at, at + kIntegerTextSize, exponent < 0 ? -exponent : exponent).ptr;
    }
    if (digitCount <= point) {
        at = WriteText(at, all);
        return WriteRepeated(at, static_cast<size_t>(point - digitCount), '0');
    }
    if (point > 0) {
        at = WriteText(at, all.substr(0, static_cast<size_t>(point)));
        *at++ = '.';
        return WriteText(at, all.substr(static_cast<size_t>(point)));
    }
    at = WriteText(at, "0.");
    at = WriteRepeated(at, static_cast<size_t>(-point), '0');
    return WriteText(at, all);
}

}  // namespace

char *WriteNumber(char *at, double number) {
    if (!std::isfinite(number)) [[unlikely]] {
        if (std::isnan(number)) return WriteText(at, kNotANumber);
        if (number < 0) *at++ = '-';
        return WriteText(at, kInfinity);
    }
    // The fast path writes fixed notation, right from 0.000001 to 2^50.
    if (std::fabs(number) >= kSmallestFixedMagnitude) {
        if (const size_t length = ShortDecimal(number, at); length > 0) return at + length;
    }
    // std::to_chars' own choice is the layout wanted whenever it is fixed
    // notation of a safe magnitude; only the rest is laid out again.
    char text[kNumberTextSize];
    const char *end = std::to_chars(text, text + sizeof text, number).ptr;
    const std::string_view shortest(text, static_cast<size_t>(end - text));
    const bool unsafeInteger = std::fabs(number) >= kFirstUnsafeInteger;
    if (!unsafeInteger && std::memchr(shortest.data(), 'e', shortest.size()) == nullptr) {
        return WriteText(at, shortest);
    }
    end = std::to_chars(text, text + sizeof text, number, std::chars_format::scientific).ptr;
    return WriteLaidOut(at, std::string_view(text, static_cast<size_t>(end - text)), unsafeInteger);
}

void AppendNumber(std::string &out, double number) {
    char text[kMostNumberTextSize];
    out.append(text, static_cast<size_t>(WriteNumber(text, number) - text));
}

void AppendIsoDate(std::string &out, const host::CalendarDate &date) {
    char text[host::kMostIsoDateSize];
    out.append(text, host::WriteIsoDate(text, date));
}

char *WriteInteger(char *at, int32_t integer) {
    return std::to_chars(at, at + kIntegerTextSize, integer).ptr;
}

void AppendInteger(std::string &out, int32_t integer) {
    char text[kIntegerTextSize];
    out.append(text, static_cast<size_t>(WriteInteger(text, integer) - text));
}

std::string CleanColumnName(std::string_view name) {
    std::string cleaned(name);
    for (char &c : cleaned) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < kFirstPrintable || byte == kDelete) c = ' ';
    }
    const size_t first = cleaned.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const size_t last = cleaned.find_last_not_of(' ');
    return cleaned.substr(first, last - first + 1);
}

std::vector<std::string> UniqueColumnNames(const std::vector<host::FieldDefinition> &fields,
                                           const ColumnNaming &naming) {
    std::vector<std::string> names;
    std::set<std::string> taken;  // in ASCII lower case
    for (const std::string &reserved : naming.reserved) taken.insert(AsciiLowerCase(reserved));
    for (size_t i = 0; i < fields.size(); ++i) {
        const std::string cleaned =
            CleanColumnName(naming.raw ? BytesAsCharacters(fields[i].name) : fields[i].nameUtf8);
        const std::string base = cleaned.empty() ? "field_" + std::to_string(i + 1) : cleaned;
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
