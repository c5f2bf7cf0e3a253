// The CREATE TABLE statement of a database's table, in SQLite's and in
// PostgreSQL's types. The writers run it and --schema prints it.
#pragma once

#include <string>
#include <vector>

#include "conversion/schema_writer.h"
#include "zazid/host/field_definition.h"

namespace zazid::rfxdump {

enum class SqlDialect { Sqlite, Postgres };

struct TableShape {
    std::string table;
    const std::vector<host::FieldDefinition> &fields;
    // One distinct name per field, as the dialect keeps them (UniqueColumnNames,
    // and PostgresColumnNames for PostgreSQL).
    const std::vector<std::string> &columns;
    bool raw = false;  // texts are the stored bytes: PostgreSQL keeps them as bytea
};

// SQLite: TEXT (texts, BLOB when raw, and dates as YYYY-MM-DD), REAL, INTEGER, or no type
// for fields whose type carries no value; a table without fields gets one
// untyped column "no fields", as SQLite needs a column.
// PostgreSQL: text (bytea when raw), double precision, date, integer; text
// for fields whose type carries no value.
// Every identifier is quoted. No semicolon at the end.
std::string CreateTableStatement(SqlDialect dialect, const TableShape &shape);

// The statement as --schema prints it, ended by ";" and a newline; for
// PostgreSQL with the table and column names as PostgreSQL keeps them
// (PostgresName, PostgresColumnNames).
std::string SqliteSchema(const SchemaSource &source);
std::string PostgresSchema(const SchemaSource &source);

// The column list "("A", "B")" for an INSERT or a COPY.
std::string ColumnList(const std::vector<std::string> &columns);

}  // namespace zazid::rfxdump
