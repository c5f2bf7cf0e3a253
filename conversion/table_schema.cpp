/*
 * Builds CREATE TABLE text by appending one line per field, its type chosen from the field's kind,
 * the dialect and the raw flag. The two schema functions fill a TableShape, pass it to the shared
 * builder and add the terminator. Fields and column names are paired by index, so both vectors
 * must keep the same order.
 */
#include "conversion/table_schema.h"

#include "conversion/sql_text.h"

namespace zazid::rfxdump {
namespace {

constexpr const char *kNoFieldsColumn = "no fields";

const char *SqliteType(host::FieldKind kind, bool raw) {
    switch (kind) {
        case host::FieldKind::Text:
            return raw ? " BLOB" : " TEXT";
        case host::FieldKind::Date:
            return " TEXT";
        case host::FieldKind::Number:
            return " REAL";
        case host::FieldKind::Integer:
            return " INTEGER";
        case host::FieldKind::Other:
            break;
    }
    // SQLite accepts a column declared by its name alone.
    return "";
}

const char *PostgresType(host::FieldKind kind, bool raw) {
    switch (kind) {
        case host::FieldKind::Number:
            return " double precision";
        case host::FieldKind::Date:
            return " date";
        case host::FieldKind::Integer:
            return " integer";
        case host::FieldKind::Text:
            return raw ? " bytea" : " text";
        case host::FieldKind::Other:
            break;
    }
    // PostgreSQL requires a type for every column, so the fallback cannot be empty here.
    return " text";
}

}  // namespace

std::string CreateTableStatement(SqlDialect dialect, const TableShape &shape) {
    std::string statement = "CREATE TABLE " + QuotedIdentifier(shape.table) + " (";
    // The index also reads shape.columns unchecked, so that vector needs at least as many entries
    // as shape.fields.
    for (size_t i = 0; i < shape.fields.size(); ++i) {
        statement += i == 0 ? "\n    " : ",\n    ";
        statement += QuotedIdentifier(shape.columns[i]);
        const host::FieldKind kind = shape.fields[i].kind;
        statement += dialect == SqlDialect::Sqlite ? SqliteType(kind, shape.raw)
                                                   : PostgresType(kind, shape.raw);
    }
    // PostgreSQL accepts an empty column list, so its statement simply ends in "()".
    if (shape.fields.empty() && dialect == SqlDialect::Sqlite) {
        statement += QuotedIdentifier(kNoFieldsColumn);
    }
    statement += shape.fields.empty() ? ")" : "\n)";
    return statement;
}

std::string SqliteSchema(const SchemaSource &source) {
    return CreateTableStatement(SqlDialect::Sqlite,
                                {source.table, source.fields, source.columns, source.raw}) +
           ";\n";
}

std::string PostgresSchema(const SchemaSource &source) {
    // TableShape holds a reference to this vector, which must live until the statement is built.
    const std::vector<std::string> columns = PostgresColumnNames(source.columns);
    return CreateTableStatement(SqlDialect::Postgres,
                                {PostgresName(source.table), source.fields, columns, source.raw}) +
           ";\n";
}

std::string ColumnList(const std::vector<std::string> &columns) {
    std::string list = "(";
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) list += ", ";
        list += QuotedIdentifier(columns[i]);
    }
    // An empty vector gives "()".
    return list + ")";
}

}  // namespace zazid::rfxdump
