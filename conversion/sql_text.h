// SQL text made from names that come from a database file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zazid::rfxdump {

// The name as a quoted SQL identifier: in double quotes, each double quote
// inside doubled, so that any name stays one identifier.
std::string QuotedIdentifier(const std::string &name);

// SQLite keeps the table names that begin with "sqlite_" (in any case) for
// itself: such a name gets "_" before it, any other is as it is.
std::string UnreservedSqliteTableName(const std::string &name);

// PostgreSQL keeps at most this many bytes of an identifier and cuts the rest.
inline constexpr size_t kMostPostgresIdentifierBytes = 63;

// A name as PostgreSQL can hold it: NUL bytes (which no identifier can
// hold) dropped, then cut to kMostPostgresIdentifierBytes at a character
// boundary, so that the name written is the name kept.
std::string PostgresName(std::string_view name);

// PostgresName of each column, with a name that the cut made equal to an
// earlier one (ASCII case ignored) made distinct again by "_2", "_3", ...
// within the same limit.
std::vector<std::string> PostgresColumnNames(const std::vector<std::string> &columns);

}  // namespace zazid::rfxdump
