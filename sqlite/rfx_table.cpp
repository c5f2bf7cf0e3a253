/*
 * Serves one database file to SQLite as a read-only table. Connect opens the file to learn its
 * fields, code page and record count, declares the columns and keeps the opened scan for a cursor.
 * BestIndex leaves a plan as text, which Filter parses back and turns into a started scan. Filter
 * and Next both finish in SettleOnRow, so Eof, Column and Rowid see a row the damage policy lets
 * through. A scan belongs to one cursor or to the table, and moves between them on Open and Close.
 */
#include "sqlite/rfx_table.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "sqlite/filter_handle.h"
#include "sqlite/query_plan.h"
#include "sqlite/record_scan.h"
#include "sqlite/row_values.h"
#include "sqlite/table_arguments.h"
#include "sqlite/table_declaration.h"
#include "sqlite/vtab_calls.h"
#include "conversion/date_texts.h"
#include "zazid/host/text_decoder.h"

namespace zazid::sqlite {
namespace {

struct RfxTable : sqlite3_vtab {
    TableArguments arguments;
    host::OpenOptions options;
    TableColumns columns;
    std::vector<host::FieldDefinition> fields;
    uint64_t records = 0;
    int32_t dateBase = 0;
    bool raw = false;
    // Borrowed from SharedFilter and not freed here, so it must outlive the table.
    const host::FilterLibrary *library = nullptr;
    // The scan Connect opened, until a cursor takes it; a closed cursor's
    // scan comes back here for the next.
    std::unique_ptr<RecordScan> idleScan;
};

struct RfxCursor : sqlite3_vtab_cursor {
    std::unique_ptr<RecordScan> scan;
    rfxdump::DateTexts dates{0};
    // SQLite fills in pVtab after xOpen returns, so this works in the later callbacks but not
    // inside Open, which uses its own argument.
    RfxTable &table() const { return *static_cast<RfxTable *>(pVtab); }
};

// Moves the cursor past the rows its policy leaves out; an error for a
// damaged row under on_damage=error.
int SettleOnRow(RfxCursor &cursor) {
    RecordScan &scan = *cursor.scan;
    const RfxTable &table = cursor.table();
    // Under skip, with records 2 and 3 damaged, a step from record 1 passes both and stops on 4.
    // If the damage runs to the end, the loop stops there with SQLITE_OK, and Eof reports the end.
    while (!scan.atEnd()) {
        const std::span<const host::DamagedValue> damage = scan.damage();
        if (damage.empty() || table.arguments.onDamage == DamagePolicy::Mark) return SQLITE_OK;
        if (table.arguments.onDamage == DamagePolicy::Error) {
            return TableError(*cursor.pVtab, DamageError(table.arguments.path, table.columns.data,
                                                         scan.info().number, damage.front()));
        }
        scan.advance();
    }
    return SQLITE_OK;
}

int Connect(sqlite3 *db, void *, int argc, const char *const *argv, sqlite3_vtab **made,
            char **error) {
    // SQLite puts the module, database and table names in argv[0] to argv[2]. With argc 5 this
    // takes the two arguments from argv[3] on; with argc below 3 both ends are argv + argc and the
    // list is empty.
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
    // The code page found (or given) once: every scan of the table reads in it.
    table->options.encoding = database.codePage().encoding;
    table->fields = database.fields();
    table->records = database.recordsInIndex();
    table->dateBase = database.dateBase();
    // Compared after the open, since the encoding asked for may have been auto. The answer decides
    // between BLOB and text both in the declaration and in Column.
    table->raw = table->options.encoding == host::kRawEncoding;
    table->columns = DeclareTable(table->fields, table->raw);
    table->idleScan = std::move(*scan);
    if (const int declared = sqlite3_declare_vtab(db, table->columns.declaration.c_str());
        declared != SQLITE_OK) {
        return declared;
    }
    // SQLite then refuses the table inside triggers and views. The call has to be made from within
    // xCreate or xConnect.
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

int BestIndex(sqlite3_vtab *base, sqlite3_index_info *info) {
    const RfxTable &table = *static_cast<RfxTable *>(base);
    // Record is the first hidden column, so this is its column index: 5 with five fields, and 1
    // for a database without fields, whose dataCount is 1.
    return PlanScan(*info, table.columns.dataCount + static_cast<int>(HiddenColumn::Record),
                    table.records);
}

int Disconnect(sqlite3_vtab *base) {
    sqlite3_free(base->zErrMsg);
    // sqlite3_vtab has no virtual destructor, so the cast is what makes RfxTable's run, which also
    // frees the idle scan.
    delete static_cast<RfxTable *>(base);
    return SQLITE_OK;
}

int Open(sqlite3_vtab *base, sqlite3_vtab_cursor **made) {
    RfxTable &table = *static_cast<RfxTable *>(base);
    auto cursor = std::make_unique<RfxCursor>();
    cursor->dates = rfxdump::DateTexts(table.dateBase);
    // A second cursor open at the same time, as in a self-join, finds no idle scan and opens the
    // file again, because a scan holds one position.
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
    // At most one idle scan is kept: when two cursors close, the first gives its scan back and the
    // second's is destroyed with the cursor.
    if (!table.idleScan) table.idleScan = std::move(cursor->scan);
    delete cursor;
    return SQLITE_OK;
}

int Filter(sqlite3_vtab_cursor *base, int, const char *idxStr, int argc, sqlite3_value **argv) {
    auto &cursor = *static_cast<RfxCursor *>(base);
    RfxTable &table = cursor.table();
    const std::optional<QueryPlan> plan = ParsePlan(idxStr == nullptr ? "" : idxStr);
    // RequestOf gets argv without its length, so a plan with more values than argc could make it
    // read past the end.
    if (!plan || plan->values.size() != static_cast<size_t>(argc)) {
        return TableError(table, "rfx: a query plan it did not make");
    }
    std::vector<bool> decoded(table.fields.size());
    // Texts are decoded for the fields the plan uses. This is set before start, which already puts
    // the scan on its first row.
    for (size_t i = 0; i < decoded.size(); ++i) decoded[i] = plan->usesColumn(i);
    cursor.scan->decodeTextsOf(std::move(decoded));
    const ScanRequest request = RequestOf(*plan, argv);
    host::Result<void> started = cursor.scan->start(request.range, request.wanted);
    if (!started) return TableError(table, started.error().message);
    return SettleOnRow(cursor);
}

int Next(sqlite3_vtab_cursor *base) {
    auto &cursor = *static_cast<RfxCursor *>(base);
    cursor.scan->advance();
    return SettleOnRow(cursor);
}

int Eof(sqlite3_vtab_cursor *base) { return static_cast<RfxCursor *>(base)->scan->atEnd() ? 1 : 0; }

int Column(sqlite3_vtab_cursor *base, sqlite3_context *context, int index) {
    const auto &cursor = *static_cast<RfxCursor *>(base);
    const RfxTable &table = cursor.table();
    const host::RowInfo &info = cursor.scan->info();
    // A database without fields has data column 0 but no field for it: no branch matches, no
    // result is set and SQLite sees NULL.
    if (index >= 0 && static_cast<size_t>(index) < table.fields.size()) {
        ResultFieldValue(context, *cursor.scan, static_cast<size_t>(index), table.raw,
                         cursor.dates);
    } else if (table.columns.isHidden(index, HiddenColumn::Record)) {
        sqlite3_result_int64(context, static_cast<sqlite3_int64>(info.number));
    } else if (table.columns.isHidden(index, HiddenColumn::Block)) {
        sqlite3_result_int64(context, info.blockOffset);
    } else if (table.columns.isHidden(index, HiddenColumn::Offset)) {
        sqlite3_result_int64(context, info.slotOffset);
    } else if (table.columns.isHidden(index, HiddenColumn::Damage)) {
        const std::span<const host::DamagedValue> damage = cursor.scan->damage();
        if (!damage.empty()) {
            const std::string text = DamageText(table.columns.data, damage);
            sqlite3_result_text64(context, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
    }
    return SQLITE_OK;
}

// The same number as _record, so rows left out leave gaps and do not shift the rowids of later
// ones.
int Rowid(sqlite3_vtab_cursor *base, sqlite3_int64 *rowid) {
    *rowid = static_cast<sqlite3_int64>(static_cast<RfxCursor *>(base)->scan->info().number);
    return SQLITE_OK;
}

sqlite3_module MakeModule() {
    // Callbacks not set below stay null; the null xUpdate is what makes the table read-only.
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
