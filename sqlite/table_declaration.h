// The columns of an rfx table: the database's fields, named and typed as
// rfxdump's SQLite tables name and type them, then the hidden columns that
// say where each record lies and what of it is damaged.
#pragma once

#include <string>
#include <vector>

#include "zazid/host/field_definition.h"

namespace zazid::sqlite {

// The hidden columns, after the data columns, in this order.
enum class HiddenColumn { Record, Block, Offset, Damage };
inline constexpr int kHiddenColumnCount = 4;

struct TableColumns {
    // One name per field, as rfxdump names them; a database without fields
    // has one data column without values, as rfxdump's table has.
    std::vector<std::string> data;
    int dataCount = 0;  // data.size(), at least 1
    // The CREATE TABLE statement for sqlite3_declare_vtab.
    std::string declaration;

    // The hidden column at SQLite's column index `column`, or nothing.
    bool isHidden(int column, HiddenColumn which) const {
        return column == dataCount + static_cast<int>(which);
    }
};

// raw: texts are the stored bytes, kept as BLOBs.
TableColumns DeclareTable(const std::vector<host::FieldDefinition> &fields, bool raw);

}  // namespace zazid::sqlite
