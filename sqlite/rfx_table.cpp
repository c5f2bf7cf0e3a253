#include "sqlite/rfx_table.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "sqlite/filter_handle.h"
#include "sqlite/query_plan.h"
#include "sqlite/record_scan.h"
#include "sqlite/table_arguments.h"
#include "sqlite/table_declaration.h"
#include "sqlite/vtab_calls.h"
#include "tools/rfxdump/damage_handling.h"
#include "tools/rfxdump/date_texts.h"
#include "zazid/host/text_decoder.h"

namespace zazid::sqlite {
namespace {

// The rows a plan expects, as parts of the file's records: a range bounded
// on one side, and on both.
constexpr double kOneSidedShare = 0.25;
constexpr double kTwoSidedShare = 0.0625;

struct RfxTable : sqlite3_vtab {
    TableArguments arguments;
    host::OpenOptions options;
    TableColumns columns;
    std::vector<host::FieldDefinition> fields;
    uint64_t records = 0;
    int32_t dateBase = 0;
    bool raw = false;
    const host::FilterLibrary *library = nullptr;
    std::unique_ptr<RecordScan> idleScan;  // the one made by CREATE, until a cursor takes it
};

struct RfxCursor : sqlite3_vtab_cursor {
    std::unique_ptr<RecordScan> scan;
    rfxdump::DateTexts dates{0};
    RfxTable &table() const { return *static_cast<RfxTable *>(pVtab); }
};

// "NAME: reason" for each damaged value of the row, joined by "; ".
std::string DamageText(const RfxTable &table, std::span<const host::DamagedValue> damage) {
    std::string text;
    for (const host::DamagedValue &value : damage) {
        if (!text.empty()) text += "; ";
        text += value.field < table.columns.data.size() ? table.columns.data[value.field] : "?";
        text += ": ";
        text += host::DamageName(value.damage.reason);
    }
    return text;
}

// The message of on_damage=error, as rfxdump words a damaged value.
std::string DamageError(const RfxTable &table, uint64_t record, const host::DamagedValue &value) {
    const std::string column =
        value.field < table.columns.data.size() ? table.columns.data[value.field] : "?";
    return table.arguments.path + ": record " + std::to_string(record) + ", column " + column +
           ", offset " + rfxdump::OffsetText(value.damage.offset) + ": " +
           std::string(host::DamageSentence(value.damage.reason)) + " (on_damage=error)";
}

// Moves the cursor past the rows its policy leaves out; an error for a
// damaged row under on_damage=error.
int SettleOnRow(RfxCursor &cursor) {
    RecordScan &scan = *cursor.scan;
    const RfxTable &table = cursor.table();
    while (!scan.atEnd()) {
        const std::span<const host::DamagedValue> damage = scan.damage();
        if (damage.empty() || table.arguments.onDamage == DamagePolicy::Mark) return SQLITE_OK;
        if (table.arguments.onDamage == DamagePolicy::Error) {
            return TableError(*cursor.pVtab,
                              DamageError(table, scan.info().number, damage.front()));
        }
        scan.advance();
    }
    return SQLITE_OK;
}

int Connect(sqlite3 *db, void *, int argc, const char *const *argv, sqlite3_vtab **made,
            char **error) {
    const std::vector<std::string_view> given(argv + std::min(argc, 3), argv + argc);
    host::Result<TableArguments> arguments = ParseTableArguments(given);
    if (!arguments) {
        *error = SqliteText(arguments.error().message);
        return SQLITE_ERROR;
    }
    host::Result<const host::FilterLibrary *> library = SharedFilter();
    if (!library) {
        *error = SqliteText(library.error().message);
        return SQLITE_ERROR;
    }
    auto table = std::make_unique<RfxTable>();
    table->arguments = std::move(*arguments);
    table->options.encoding = table->arguments.encoding;
    table->library = *library;
    host::Result<std::unique_ptr<RecordScan>> scan =
        RecordScan::Open(**library, table->arguments.path, table->options);
    if (!scan) {
        *error = SqliteText(scan.error().message);
        return SQLITE_ERROR;
    }
    const host::Database &database = (*scan)->database();
    table->fields = database.fields();
    table->records = database.recordsInIndex();
    table->dateBase = database.dateBase();
    table->raw = table->options.encoding == host::kRawEncoding;
    table->columns = DeclareTable(table->fields, table->raw);
    table->idleScan = std::move(*scan);
    if (const int declared = sqlite3_declare_vtab(db, table->columns.declaration.c_str());
        declared != SQLITE_OK) {
        return declared;
    }
    sqlite3_vtab_config(db, SQLITE_VTAB_DIRECTONLY);
    *made = table.release();
    return SQLITE_OK;
}

// A separate function, so that SQLite does not take rfx for an eponymous
// table (one whose xCreate is its xConnect), which would need no path.
int Create(sqlite3 *db, void *aux, int argc, const char *const *argv, sqlite3_vtab **made,
           char **error) {
    return Connect(db, aux, argc, argv, made, error);
}

bool IsRecordNumber(const RfxTable &table, int column) {
    return column == -1 || table.columns.isHidden(column, HiddenColumn::Record);
}

std::optional<Bound> BoundOf(unsigned char op) {
    switch (op) {
        case SQLITE_INDEX_CONSTRAINT_EQ:
            return Bound::Equal;
        case SQLITE_INDEX_CONSTRAINT_GT:
            return Bound::Above;
        case SQLITE_INDEX_CONSTRAINT_GE:
            return Bound::AtLeast;
        case SQLITE_INDEX_CONSTRAINT_LT:
            return Bound::Below;
        case SQLITE_INDEX_CONSTRAINT_LE:
            return Bound::AtMost;
        default:
            return std::nullopt;
    }
}

// Every usable constraint on the record number goes to xFilter, which
// narrows the records read by it; SQLite still checks each row (omit stays
// 0), so that values of any type compare as SQLite compares them. LIMIT and
// OFFSET only size the first batch.
int BestIndex(sqlite3_vtab *base, sqlite3_index_info *info) {
    const RfxTable &table = *static_cast<RfxTable *>(base);
    QueryPlan plan;
    plan.columnsUsed = info->colUsed;
    bool equal = false;
    bool below = false;
    bool above = false;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto &constraint = info->aConstraint[i];
        if (constraint.usable == 0) continue;
        PlannedValue value;
        if (constraint.op == SQLITE_INDEX_CONSTRAINT_LIMIT) {
            value.kind = PlanValue::Limit;
        } else if (constraint.op == SQLITE_INDEX_CONSTRAINT_OFFSET) {
            value.kind = PlanValue::Offset;
        } else if (const std::optional<Bound> bound = BoundOf(constraint.op);
                   bound && IsRecordNumber(table, constraint.iColumn)) {
            value.bound = *bound;
            equal = equal || *bound == Bound::Equal;
            below = below || *bound == Bound::Below || *bound == Bound::AtMost;
            above = above || *bound == Bound::Above || *bound == Bound::AtLeast;
        } else {
            continue;
        }
        plan.values.push_back(value);
        info->aConstraintUsage[i].argvIndex = static_cast<int>(plan.values.size());
    }
    const auto records = static_cast<double>(std::max<uint64_t>(table.records, 1));
    double rows = records;
    if (equal) {
        rows = 1;
        info->idxFlags |= SQLITE_INDEX_SCAN_UNIQUE;
    } else if (below && above) {
        rows = std::max(1.0, records * kTwoSidedShare);
    } else if (below || above) {
        rows = std::max(1.0, records * kOneSidedShare);
    }
    info->estimatedRows = static_cast<sqlite3_int64>(rows);
    info->estimatedCost = rows;
    // The records come in record-number order.
    if (info->nOrderBy == 1 && info->aOrderBy[0].desc == 0 &&
        IsRecordNumber(table, info->aOrderBy[0].iColumn)) {
        info->orderByConsumed = 1;
    }
    info->idxStr = SqliteText(PlanText(plan));
    if (info->idxStr == nullptr) return SQLITE_NOMEM;
    info->needToFreeIdxStr = 1;
    return SQLITE_OK;
}

int Disconnect(sqlite3_vtab *base) {
    sqlite3_free(base->zErrMsg);
    delete static_cast<RfxTable *>(base);
    return SQLITE_OK;
}

int Open(sqlite3_vtab *base, sqlite3_vtab_cursor **made) {
    RfxTable &table = *static_cast<RfxTable *>(base);
    auto cursor = std::make_unique<RfxCursor>();
    cursor->dates = rfxdump::DateTexts(table.dateBase);
    if (table.idleScan) {
        cursor->scan = std::move(table.idleScan);
    } else {
        host::Result<std::unique_ptr<RecordScan>> scan =
            RecordScan::Open(*table.library, table.arguments.path, table.options);
        if (!scan) return TableError(table, scan.error().message);
        cursor->scan = std::move(*scan);
    }
    *made = cursor.release();
    return SQLITE_OK;
}

int Close(sqlite3_vtab_cursor *base) {
    auto *cursor = static_cast<RfxCursor *>(base);
    RfxTable &table = cursor->table();
    if (!table.idleScan) table.idleScan = std::move(cursor->scan);
    delete cursor;
    return SQLITE_OK;
}

// Narrows range by one of xFilter's values, compared as SQLite compares the
// rowid with it: a NULL matches nothing, a text or blob that is no number
// is left to SQLite's own check of each row.
void NarrowBy(RecordRange &range, Bound bound, sqlite3_value *value) {
    switch (sqlite3_value_numeric_type(value)) {
        case SQLITE_INTEGER:
            NarrowByInteger(range, bound, sqlite3_value_int64(value));
            return;
        case SQLITE_FLOAT:
            NarrowByNumber(range, bound, sqlite3_value_double(value));
            return;
        case SQLITE_NULL:
            range = RecordRange{1, 0};
            return;
        default:
            return;
    }
}

// The rows LIMIT and OFFSET let the query take at most; 0 when unknown.
uint64_t WantedRows(const std::vector<PlannedValue> &values, sqlite3_value **argv) {
    int64_t limit = -1;
    int64_t offset = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i].kind == PlanValue::Limit) limit = sqlite3_value_int64(argv[i]);
        if (values[i].kind == PlanValue::Offset)
            offset = std::max<int64_t>(0, sqlite3_value_int64(argv[i]));
    }
    if (limit < 0) return 0;
    const auto wanted = static_cast<uint64_t>(limit) + static_cast<uint64_t>(offset);
    return std::max<uint64_t>(wanted, 1);
}

int Filter(sqlite3_vtab_cursor *base, int, const char *idxStr, int argc, sqlite3_value **argv) {
    auto &cursor = *static_cast<RfxCursor *>(base);
    RfxTable &table = cursor.table();
    const std::optional<QueryPlan> plan = ParsePlan(idxStr == nullptr ? "" : idxStr);
    if (!plan || plan->values.size() != static_cast<size_t>(argc)) {
        return TableError(table, "rfx: a query plan it did not make");
    }
    std::vector<bool> decoded(table.fields.size());
    for (size_t i = 0; i < decoded.size(); ++i) decoded[i] = plan->usesColumn(i);
    cursor.scan->decodeTextsOf(std::move(decoded));
    RecordRange range;
    for (size_t i = 0; i < plan->values.size(); ++i) {
        if (plan->values[i].kind == PlanValue::Bound)
            NarrowBy(range, plan->values[i].bound, argv[i]);
    }
    host::Result<void> started = cursor.scan->start(range, WantedRows(plan->values, argv));
    if (!started) return TableError(table, started.error().message);
    return SettleOnRow(cursor);
}

int Next(sqlite3_vtab_cursor *base) {
    auto &cursor = *static_cast<RfxCursor *>(base);
    cursor.scan->advance();
    return SettleOnRow(cursor);
}

int Eof(sqlite3_vtab_cursor *base) { return static_cast<RfxCursor *>(base)->scan->atEnd() ? 1 : 0; }

void DataValue(const RfxCursor &cursor, sqlite3_context *context, size_t field) {
    const RecordScan &scan = *cursor.scan;
    const host::ColumnValues &column = scan.batch().columns[field];
    const size_t row = scan.row();
    if (column.present[row] == 0) return;  // NULL
    for (const host::DamagedValue &damaged : scan.damage()) {
        if (damaged.field == field) return;  // NULL: marked, under on_damage=mark
    }
    switch (column.kind) {
        case host::FieldKind::Text: {
            const std::string_view text = column.textAt(row);
            if (cursor.table().raw) {
                sqlite3_result_blob64(context, text.data(), text.size(), SQLITE_TRANSIENT);
            } else {
                sqlite3_result_text64(context, text.data(), text.size(), SQLITE_TRANSIENT,
                                      SQLITE_UTF8);
            }
            return;
        }
        case host::FieldKind::Number:
            sqlite3_result_double(context, column.numbers[row]);
            return;
        case host::FieldKind::Integer:
            sqlite3_result_int(context, column.integers[row]);
            return;
        case host::FieldKind::Date: {
            char text[rfxdump::kMostDateTextSize];
            const char *end = cursor.dates.write(text, column.integers[row]);
            sqlite3_result_text(context, text, static_cast<int>(end - text), SQLITE_TRANSIENT);
            return;
        }
        case host::FieldKind::Other:
            return;
    }
}

int Column(sqlite3_vtab_cursor *base, sqlite3_context *context, int index) {
    const auto &cursor = *static_cast<RfxCursor *>(base);
    const RfxTable &table = cursor.table();
    const host::RowInfo &info = cursor.scan->info();
    if (index >= 0 && static_cast<size_t>(index) < table.fields.size()) {
        DataValue(cursor, context, static_cast<size_t>(index));
    } else if (table.columns.isHidden(index, HiddenColumn::Record)) {
        sqlite3_result_int64(context, static_cast<sqlite3_int64>(info.number));
    } else if (table.columns.isHidden(index, HiddenColumn::Block)) {
        sqlite3_result_int64(context, info.blockOffset);
    } else if (table.columns.isHidden(index, HiddenColumn::Offset)) {
        sqlite3_result_int64(context, info.slotOffset);
    } else if (table.columns.isHidden(index, HiddenColumn::Damage)) {
        const std::span<const host::DamagedValue> damage = cursor.scan->damage();
        if (!damage.empty()) {
            const std::string text = DamageText(table, damage);
            sqlite3_result_text64(context, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
    }
    return SQLITE_OK;
}

int Rowid(sqlite3_vtab_cursor *base, sqlite3_int64 *rowid) {
    *rowid = static_cast<sqlite3_int64>(static_cast<RfxCursor *>(base)->scan->info().number);
    return SQLITE_OK;
}

sqlite3_module MakeModule() {
    sqlite3_module module{};
    module.iVersion = 1;
    module.xCreate = GuardedCall<Create>::call;
    module.xConnect = GuardedCall<Connect>::call;
    module.xBestIndex = GuardedCall<BestIndex>::call;
    module.xDisconnect = Disconnect;
    module.xDestroy = Disconnect;
    module.xOpen = GuardedCall<Open>::call;
    module.xClose = Close;
    module.xFilter = GuardedCall<Filter>::call;
    module.xNext = GuardedCall<Next>::call;
    module.xEof = Eof;
    module.xColumn = GuardedCall<Column>::call;
    module.xRowid = Rowid;
    return module;
}

}  // namespace

const sqlite3_module &RfxModule() {
    static const sqlite3_module module = MakeModule();
    return module;
}

}  // namespace zazid::sqlite
