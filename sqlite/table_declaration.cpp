#include "sqlite/table_declaration.h"

#include "conversion/sql_text.h"
#include "conversion/table_schema.h"
#include "conversion/value_text.h"

namespace zazid::sqlite {
namespace {

struct HiddenColumnType {
    const char *name;
    const char *type;
};
constexpr HiddenColumnType kHidden[kHiddenColumnCount] = {
    {"_record", "INTEGER"}, {"_block", "INTEGER"}, {"_offset", "INTEGER"}, {"_damage", "TEXT"}};

}  // namespace

TableColumns DeclareTable(const std::vector<host::FieldDefinition> &fields, bool raw) {
    TableColumns columns;
    // The hidden columns' names are taken after the fields', so that a field
    // of the same name keeps its own and the hidden column gets a suffix.
    std::vector<host::FieldDefinition> named = fields;
    for (const HiddenColumnType &hidden : kHidden) {
        host::FieldDefinition field;
        field.name = field.nameUtf8 = hidden.name;
        named.push_back(std::move(field));
    }
    std::vector<std::string> names = rfxdump::UniqueColumnNames(named);
    columns.data.assign(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(fields.size()));
    columns.dataCount = fields.empty() ? 1 : static_cast<int>(fields.size());

    std::string statement = rfxdump::CreateTableStatement(rfxdump::SqlDialect::Sqlite,
                                                          {"x", fields, columns.data, raw});
    statement.pop_back();  // its closing parenthesis: the hidden columns follow
    for (int i = 0; i < kHiddenColumnCount; ++i) {
        statement += ",\n    " +
                     rfxdump::QuotedIdentifier(names[fields.size() + static_cast<size_t>(i)]) +
                     " " + kHidden[i].type + " HIDDEN";
    }
    columns.declaration = statement + "\n)";
    return columns;
}

}  // namespace zazid::sqlite
