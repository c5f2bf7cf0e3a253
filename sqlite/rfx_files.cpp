#include "sqlite/rfx_files.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sqlite/file_listing.h"
#include "sqlite/filter_handle.h"
#include "sqlite/table_arguments.h"
#include "sqlite/vtab_calls.h"
#include "conversion/sql_text.h"
#include "zazid/host/database.h"

namespace zazid::sqlite {
namespace {

// The columns, in the order of the declaration below.
enum FileColumn {
    kPath,
    kName,
    kRecords,
    kFields,
    kCodePage,
    kCodePageCertain,
    kWhole,
    kError,
    kSql,
    kPattern,
    kEncoding
};

constexpr const char *kDeclaration =
    "CREATE TABLE x(path TEXT, name TEXT, records INTEGER, fields INTEGER, code_page TEXT, "
    "code_page_certain INTEGER, whole INTEGER, error TEXT, sql TEXT, pattern HIDDEN, "
    "encoding HIDDEN)";

// Rows read at a time when a file is read whole to see whether it is.
constexpr size_t kRowsPerCheck = 1024;

// The plan's idxNum: which of the hidden arguments xFilter receives.
constexpr int kHasPattern = 1;
constexpr int kHasEncoding = 2;

struct FilesCursor : sqlite3_vtab_cursor {
    std::vector<ListedFile> files;
    size_t at = 0;
    std::string encoding;
    bool encodingGiven = false;
    // The file at `at`, opened when a column first needs it, or why not.
    bool opened = false;
    std::unique_ptr<host::Database> database;
    std::string error;
    std::optional<bool> whole;  // worked out when first asked
};

// Moves to file `at`, which nothing has opened yet.
void MoveTo(FilesCursor &cursor, size_t at) {
    cursor.at = at;
    cursor.opened = false;
    cursor.database.reset();
    cursor.error.clear();
    cursor.whole.reset();
}

// The current file opened, or null with the reason in cursor.error.
host::Database *Opened(FilesCursor &cursor) {
    if (cursor.opened) return cursor.database.get();
    cursor.opened = true;
    host::Result<const host::FilterLibrary *> library = SharedFilter();
    if (!library) {
        cursor.error = library.error().message;
        return nullptr;
    }
    host::OpenOptions options;
    options.encoding = cursor.encoding;
    auto opened = host::Database::Open(**library, cursor.files[cursor.at].path, options);
    if (opened) {
        cursor.database = std::move(*opened);
    } else {
        cursor.error = opened.error().message;
    }
    return cursor.database.get();
}

// Whether every value of every record is whole: the file is read through,
// its texts left undecoded.
bool ReadsWhole(host::Database &database) {
    database.decodeTextsOf(std::vector<bool>(database.fields().size(), false));
    host::RecordBatch batch;
    while (database.nextBatch(batch, kRowsPerCheck)) {
        if (!batch.damaged.empty()) return false;
    }
    return true;
}

std::string OpeningStatement(const FilesCursor &cursor) {
    const ListedFile &file = cursor.files[cursor.at];
    std::string sql = "CREATE VIRTUAL TABLE " + rfxdump::QuotedIdentifier(file.table) +
                      " USING rfx(" + SqlStringLiteral(file.path);
    if (cursor.encodingGiven) sql += ", encoding=" + SqlStringLiteral(cursor.encoding);
    return sql + ")";
}

void ResultText(sqlite3_context *context, const std::string &text) {
    sqlite3_result_text64(context, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

int Connect(sqlite3 *db, void *, int, const char *const *, sqlite3_vtab **made, char **) {
    if (const int declared = sqlite3_declare_vtab(db, kDeclaration); declared != SQLITE_OK)
        return declared;
    sqlite3_vtab_config(db, SQLITE_VTAB_DIRECTONLY);
    *made = new sqlite3_vtab{};
    return SQLITE_OK;
}

int BestIndex(sqlite3_vtab *, sqlite3_index_info *info) {
    int pattern = -1;
    int encoding = -1;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto &constraint = info->aConstraint[i];
        if (constraint.op != SQLITE_INDEX_CONSTRAINT_EQ) continue;
        if (constraint.iColumn == kPattern) {
            if (constraint.usable == 0) return SQLITE_CONSTRAINT;
            pattern = i;
        } else if (constraint.iColumn == kEncoding) {
            if (constraint.usable == 0) return SQLITE_CONSTRAINT;
            encoding = i;
        }
    }
    if (pattern < 0) {
        info->estimatedCost = 1e12;
        return SQLITE_OK;  // xFilter says what is missing
    }
    info->idxNum = kHasPattern;
    info->aConstraintUsage[pattern].argvIndex = 1;
    info->aConstraintUsage[pattern].omit = 1;
    if (encoding >= 0) {
        info->idxNum |= kHasEncoding;
        info->aConstraintUsage[encoding].argvIndex = 2;
        info->aConstraintUsage[encoding].omit = 1;
    }
    info->estimatedCost = 1000;
    return SQLITE_OK;
}

int Filter(sqlite3_vtab_cursor *base, int idxNum, const char *, int argc, sqlite3_value **argv) {
    auto &cursor = *static_cast<FilesCursor *>(base);
    if ((idxNum & kHasPattern) == 0 || argc < 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        return TableError(*cursor.pVtab,
                          "rfx_files takes a glob pattern or a folder: rfx_files('PATTERN')");
    }
    cursor.encodingGiven = (idxNum & kHasEncoding) != 0 && argc > 1;
    cursor.encoding = DefaultTableEncoding();
    if (cursor.encodingGiven) {
        const auto *name = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
        cursor.encoding = name == nullptr ? "" : name;
        host::Result<void> known = CheckEncoding(cursor.encoding);
        if (!known) return TableError(*cursor.pVtab, known.error().message);
    }
    const auto *pattern = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    cursor.files = ListFiles(pattern == nullptr ? "" : pattern);
    MoveTo(cursor, 0);
    return SQLITE_OK;
}

int Column(sqlite3_vtab_cursor *base, sqlite3_context *context, int column) {
    auto &cursor = *static_cast<FilesCursor *>(base);
    const ListedFile &file = cursor.files[cursor.at];
    const bool needsFile = column != kPath && column != kName;
    host::Database *database = needsFile ? Opened(cursor) : nullptr;
    switch (column) {
        case kPath:
            ResultText(context, file.path);
            break;
        case kName:
            ResultText(context, file.table);
            break;
        case kRecords:
            if (database != nullptr) {
                sqlite3_result_int64(context,
                                     static_cast<sqlite3_int64>(database->recordsInIndex()));
            }
            break;
        case kFields:
            if (database != nullptr) {
                sqlite3_result_int64(context,
                                     static_cast<sqlite3_int64>(database->fields().size()));
            }
            break;
        case kCodePage:
            if (database != nullptr) ResultText(context, database->codePage().encoding);
            break;
        case kCodePageCertain:
            if (database != nullptr)
                sqlite3_result_int(context, database->codePage().certain ? 1 : 0);
            break;
        case kWhole:
            if (database == nullptr) break;
            if (!cursor.whole) cursor.whole = ReadsWhole(*database);
            sqlite3_result_int(context, *cursor.whole ? 1 : 0);
            break;
        case kError:
            if (database == nullptr) ResultText(context, cursor.error);
            break;
        case kSql:
            if (database != nullptr) ResultText(context, OpeningStatement(cursor));
            break;
        default:
            break;
    }
    return SQLITE_OK;
}

int Disconnect(sqlite3_vtab *table) {
    sqlite3_free(table->zErrMsg);
    delete table;
    return SQLITE_OK;
}

int Open(sqlite3_vtab *, sqlite3_vtab_cursor **made) {
    *made = new FilesCursor;
    return SQLITE_OK;
}

int Close(sqlite3_vtab_cursor *cursor) {
    delete static_cast<FilesCursor *>(cursor);
    return SQLITE_OK;
}

int Next(sqlite3_vtab_cursor *base) {
    auto &cursor = *static_cast<FilesCursor *>(base);
    MoveTo(cursor, cursor.at + 1);
    return SQLITE_OK;
}

int Eof(sqlite3_vtab_cursor *base) {
    const auto &cursor = *static_cast<FilesCursor *>(base);
    return cursor.at >= cursor.files.size() ? 1 : 0;
}

int Rowid(sqlite3_vtab_cursor *base, sqlite3_int64 *rowid) {
    *rowid = static_cast<sqlite3_int64>(static_cast<FilesCursor *>(base)->at + 1);
    return SQLITE_OK;
}

sqlite3_module MakeModule() {
    sqlite3_module module{};
    module.iVersion = 1;
    // No xCreate: an eponymous table only, rfx_files(...) in a FROM clause.
    module.xConnect = GuardedCall<Connect>::call;
    module.xBestIndex = GuardedCall<BestIndex>::call;
    module.xDisconnect = Disconnect;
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

const sqlite3_module &RfxFilesModule() {
    static const sqlite3_module module = MakeModule();
    return module;
}

}  // namespace zazid::sqlite
