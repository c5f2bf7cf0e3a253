/*
 * Turns the raw argument texts of CREATE VIRTUAL TABLE into a TableArguments, or into a usage
 * error that names the first problem met. ParseTableArguments requires a quoted path, then splits
 * each option at its equals sign and hands the value to TakeEncoding or TakeDamagePolicy. Both
 * check the value before they store it. SqlStringLiteral goes the other way and writes text in the
 * form Unquoted reads.
 */
#include "sqlite/table_arguments.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "zazid/host/code_page.h"
#include "conversion/encoding_setting.h"

namespace zazid::sqlite {
namespace {

using host::Error;
using host::ErrorCode;
using host::Result;

constexpr std::string_view kUsage =
    "rfx takes ('PATH' [, encoding=NAME] [, on_damage=mark|skip|error])";

std::string_view Trimmed(std::string_view text) {
    // isspace is undefined for negative values, which the bytes of a non-ASCII path can be where
    // char is signed.
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// The text of an SQL string literal, or nothing when `literal` is none.
std::optional<std::string> Unquoted(std::string_view literal) {
    // The size test comes first because a lone quote is both front and back, and would pass as an
    // opening and a closing one.
    if (literal.size() < 2 || literal.front() != '\'' || literal.back() != '\'')
        return std::nullopt;
    std::string text;
    for (size_t i = 1; i + 1 < literal.size(); ++i) {
        if (literal[i] == '\'') {
            // A quote inside must be the first of a pair, and the closing quote cannot be its
            // second half. So 'it''s' gives it's, while 'a'b' fails at its middle quote and '''
            // fails because the pair would use up the closing one.
            if (i + 2 >= literal.size() || literal[i + 1] != '\'') return std::nullopt;
            ++i;
        }
        text += literal[i];
    }
    return text;
}

// An option's value: bare, or an SQL string literal.
std::string OptionValue(std::string_view text) {
    const std::string_view value = Trimmed(text);
    // Quotes let a value hold a comma, which would otherwise end the argument. A value with
    // unbalanced quotes is passed on as it stands, for the option's own check to judge.
    if (std::optional<std::string> quoted = Unquoted(value)) return *quoted;
    return std::string(value);
}

Result<void> TakeEncoding(const std::string &value, TableArguments &table) {
    if (Result<void> known = CheckEncoding(value); !known) return known.error();
    table.encoding = value;
    return {};
}

Result<void> TakeDamagePolicy(const std::string &value, TableArguments &table) {
    if (value == "mark") {
        table.onDamage = DamagePolicy::Mark;
    } else if (value == "skip") {
        table.onDamage = DamagePolicy::Skip;
    } else if (value == "error") {
        table.onDamage = DamagePolicy::Error;
    } else {
        return Error{ErrorCode::Usage,
                     "on_damage takes mark, skip or error, not \"" + value + "\""};
    }
    return {};
}

}  // namespace

std::string DefaultTableEncoding() { return host::kAutoEncoding; }

Result<void> CheckEncoding(const std::string &encoding) {
    return rfxdump::CheckEncodingSetting(encoding, "encoding");
}

Result<TableArguments> ParseTableArguments(const std::vector<std::string_view> &arguments) {
    if (arguments.empty()) return Error{ErrorCode::Usage, std::string(kUsage)};
    TableArguments table;
    table.encoding = DefaultTableEncoding();
    std::optional<std::string> path = Unquoted(Trimmed(arguments[0]));
    if (!path || path->empty()) {
        return Error{
            ErrorCode::Usage,
            "the first argument is the database's path as an SQL string: " + std::string(kUsage)};
    }
    table.path = std::move(*path);
    std::vector<std::string> seen;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view argument = Trimmed(arguments[i]);
        const size_t equals = argument.find('=');
        const std::string key(Trimmed(argument.substr(0, equals)));
        // Without an equals sign the key is the whole argument, and equals + 1 below would wrap to
        // 0 and take that same text as the value, so this case must end here. Keys are compared
        // exactly: "Encoding=raw" is unknown, while "encoding = raw" passes because both sides are
        // trimmed.
        if (equals == std::string_view::npos || (key != "encoding" && key != "on_damage")) {
            return Error{ErrorCode::Usage, "unknown argument \"" + std::string(argument) +
                                               "\": " + std::string(kUsage)};
        }
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
            return Error{ErrorCode::Usage, key + " is given twice"};
        }
        seen.push_back(key);
        const std::string value = OptionValue(argument.substr(equals + 1));
        Result<void> taken =
            key == "encoding" ? TakeEncoding(value, table) : TakeDamagePolicy(value, table);
        if (!taken) return taken.error();
    }
    return table;
}

std::string SqlStringLiteral(std::string_view text) {
    std::string literal = "'";
    for (const char c : text) {
        literal += c;
        // Doubles the quote just written, so it's becomes 'it''s'.
        if (c == '\'') literal += '\'';
    }
    return literal + "'";
}

}  // namespace zazid::sqlite
