/*
 * Turns table and column names into text that SQLite or PostgreSQL takes as identifiers. The
 * functions keep no state between calls. PostgresColumnNames builds on PostgresName, and both
 * shorten through CutAtCharacter. Only QuotedIdentifier adds quotes, so it belongs last: doubled
 * quotes lengthen a name.
 */
#include "conversion/sql_text.h"

#include <set>

#include "conversion/value_text.h"

namespace zazid::rfxdump {
namespace {

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// text cut to at most `bytes` bytes without splitting a UTF-8 sequence.
std::string CutAtCharacter(std::string text, size_t bytes) {
    if (text.size() <= bytes) return text;
    // text[end] is the first byte dropped; while it is a continuation byte, the cut would split a
    // character. With 62 ASCII bytes and a two-byte character, a limit of 63 moves back to 62.
    size_t end = bytes;
    while (end > 0 && IsUtf8Continuation(text[end])) --end;
    text.resize(end);
    return text;
}

}  // namespace

std::string UnreservedSqliteTableName(const std::string &name) {
    constexpr std::string_view kReservedPrefix = "sqlite_";
    return AsciiLowerCase(name.substr(0, kReservedPrefix.size())) == kReservedPrefix ? "_" + name : name;
}

std::string QuotedIdentifier(const std::string &name) {
    std::string quoted = "\"";
    for (const char c : name) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string PostgresName(std::string_view name) {
    std::string kept;
    for (const char c : name) {
        if (c != '\0') kept += c;
    }
    return CutAtCharacter(std::move(kept), kMostPostgresIdentifierBytes);
}

std::vector<std::string> PostgresColumnNames(const std::vector<std::string> &columns) {
    std::vector<std::string> names;
    std::set<std::string> taken;  // in ASCII lower case
    for (const std::string &column : columns) {
        const std::string base = PostgresName(column);
        std::string name = base;
        // A suffixed name may be taken too, so it is looked up again: "a", "a_2", "A" become "a",
        // "a_2", "A_3".
        for (int suffix = 2; taken.count(AsciiLowerCase(name)) != 0; ++suffix) {
            std::string tail = "_";  // step by step, which GCC's -O3 restrict check accepts
            tail += std::to_string(suffix);
            // Cutting base, not name, keeps suffixes from piling up: 63 bytes become 61 plus "_2".
            name = CutAtCharacter(base, kMostPostgresIdentifierBytes - tail.size()) + tail;
        }
        taken.insert(AsciiLowerCase(name));
        names.push_back(name);
    }
    return names;
}

}  // namespace zazid::rfxdump
