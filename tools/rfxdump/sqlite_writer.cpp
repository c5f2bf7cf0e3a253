// One table of a SQLite database (table_schema.h gives its columns' types),
// created and filled in one transaction: finish() commits it, and a writer
// dropped before that rolls it back. Every identifier is quoted, and every
// value goes in through a bound parameter.
#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

#include "tools/rfxdump/date_texts.h"
#include "tools/rfxdump/record_writer.h"
#include "tools/rfxdump/sql_text.h"
#include "tools/rfxdump/sqlite_database.h"
#include "tools/rfxdump/table_schema.h"
#include "zazid/host/julian_date.h"

namespace zazid::rfxdump {
namespace {

// Calls run begin(), then write() or writeRow() per record, then finish(). An error from the
// transaction, the CREATE or the INSERT's preparing or stepping is kept in failure_; later writes
// then do nothing, and finish() returns it.
class SqliteTableWriter final : public RecordWriter {
public:
    SqliteTableWriter(sqlite3 *database, std::string table, WriterSettings settings)
        : database_(database), table_(std::move(table)), settings_(std::move(settings)) {}

    // After a successful finish() inTransaction_ is false, so no ROLLBACK reaches a transaction
    // that another table has since opened on the same handle. Finalizing a null statement does
    // nothing.
    ~SqliteTableWriter() override {
        sqlite3_finalize(insert_);
        if (inTransaction_) sqlite3_exec(database_, "ROLLBACK", nullptr, nullptr, nullptr);
    }

    void begin(const std::vector<host::FieldDefinition> &fields,
               const std::vector<std::string> &columns) override {
        // When BEGIN fails, inTransaction_ stays false and the destructor has nothing to roll
        // back.
        if (!execute("BEGIN")) return;
        inTransaction_ = true;
        const std::string create =
            CreateTableStatement(SqlDialect::Sqlite, {table_, fields, columns, settings_.raw});
        if (!execute(create)) return;
        // SQLite accepts no empty VALUES list. insert_ stays null, which makes write() and
        // writeRow() return at once, while finish() still commits the table.
        if (fields.empty()) return;  // rows of no values: nothing to insert
        std::string insert = "INSERT INTO " + QuotedIdentifier(table_) + " VALUES (";
        // Three fields give VALUES (?, ?, ?), whose parameters SQLite numbers 1, 2 and 3.
        for (size_t i = 0; i < fields.size(); ++i) insert += i == 0 ? "?" : ", ?";
        insert += ")";
        if (sqlite3_prepare_v2(database_, insert.c_str(), -1, &insert_, nullptr) != SQLITE_OK) {
            fail();
        }
    }

    void write(const host::Record &record) override {
        if (insert_ == nullptr || failure_) return;
        for (size_t i = 0; i < record.values.size(); ++i)
            bind(static_cast<int>(i + 1), record.values[i]);
        // A stepped statement takes no new bindings until it is reset. fail() comes first, as it
        // reads the connection's latest error message.
        if (sqlite3_step(insert_) != SQLITE_DONE) fail();
        sqlite3_reset(insert_);
        // Text was bound by pointer into the record, which need not outlive this call; clearing
        // drops those pointers. A later record with fewer values gets NULL in the rest.
        sqlite3_clear_bindings(insert_);
    }

    bool takesRows() const override { return true; }

    // Every parameter is bound again for each row, so the statement's
    // bindings need no clearing in between.
    void writeRow(const BatchRow &row) override {
        if (insert_ == nullptr || failure_) return;
        const std::vector<host::ColumnValues> &columns = row.batch.columns;
        spellDates(row);
        for (size_t i = 0; i < columns.size(); ++i) {
            bindColumn(static_cast<int>(i + 1), columns[i], row.row, i);
        }
        // The extra integers follow the columns: after five columns the first goes to parameter 6.
        // begin() made one parameter per field, so its fields must count these too.
        const int first = static_cast<int>(columns.size()) + 1;
        for (size_t i = 0; i < row.extraIntegers.size(); ++i) {
            sqlite3_bind_int(insert_, first + static_cast<int>(i), row.extraIntegers[i]);
        }
        if (sqlite3_step(insert_) != SQLITE_DONE) fail();
        sqlite3_reset(insert_);
    }

    std::optional<std::string> finish() override {
        sqlite3_finalize(insert_);
        insert_ = nullptr;
        // After a failure, or when COMMIT itself fails, inTransaction_ stays true and the
        // destructor rolls the table back.
        if (!failure_ && execute("COMMIT")) inTransaction_ = false;
        return failure_;
    }

private:
    // The row's dates as texts, one after the other in dateTexts_, each
    // column's starting at dateStarts_[column]; written before any is bound,
    // so that the bound bytes stay where they are until the row is stepped.
    void spellDates(const BatchRow &row) {
        const std::vector<host::ColumnValues> &columns = row.batch.columns;
        dateTexts_.clear();
        // One entry more than there are columns, so that each column ends where the next starts,
        // the last one too. A text column and two ten-byte dates give 0, 0, 10 and 20.
        dateStarts_.resize(columns.size() + 1);
        for (size_t i = 0; i < columns.size(); ++i) {
            dateStarts_[i] = dateTexts_.size();
            const host::ColumnValues &column = columns[i];
            if (column.kind == host::FieldKind::Date && column.present[row.row] != 0) {
                row.dates.append(dateTexts_, column.integers[row.row]);
            }
        }
        dateStarts_[columns.size()] = dateTexts_.size();
    }

    void bindColumn(int parameter, const host::ColumnValues &column, size_t row, size_t index) {
        // Checked before the kind: a missing date has an empty range in dateTexts_ and would
        // otherwise go in as empty text instead of NULL.
        if (column.present[row] == 0) {
            sqlite3_bind_null(insert_, parameter);
            return;
        }
        switch (column.kind) {
            case host::FieldKind::Text: {
                const std::string_view text = column.textAt(row);
                bindText(parameter, text.data(), text.size());
                return;
            }
            case host::FieldKind::Number:
                sqlite3_bind_double(insert_, parameter, column.numbers[row]);
                return;
            case host::FieldKind::Integer:
                sqlite3_bind_int(insert_, parameter, column.integers[row]);
                return;
            case host::FieldKind::Date: {
                const size_t start = dateStarts_[index];
                sqlite3_bind_text(insert_, parameter, dateTexts_.data() + start,
                                  static_cast<int>(dateStarts_[index + 1] - start), SQLITE_STATIC);
                return;
            }
            case host::FieldKind::Other:
                break;
        }
        // Reached by kind Other, whose present values are stored as NULL too.
        sqlite3_bind_null(insert_, parameter);
    }

    // Stored bytes are no valid UTF-8 in general: a BLOB keeps them exactly.
    void bindText(int parameter, const char *bytes, size_t size) {
        if (settings_.raw) {
            sqlite3_bind_blob(insert_, parameter, bytes, static_cast<int>(size), SQLITE_STATIC);
        } else {
            sqlite3_bind_text(insert_, parameter, bytes, static_cast<int>(size), SQLITE_STATIC);
        }
    }

    void bind(int parameter, const host::Value &value) {
        if (const auto *text = std::get_if<host::Text>(&value)) {
            const std::string &bytes = settings_.raw ? text->bytes : text->utf8;
            bindText(parameter, bytes.data(), bytes.size());
        } else if (const auto *number = std::get_if<double>(&value)) {
            sqlite3_bind_double(insert_, parameter, *number);
        } else if (const auto *date = std::get_if<host::CalendarDate>(&value)) {
            // This string ends with the branch, before write() steps the statement, so
            // SQLITE_TRANSIENT makes SQLite take its own copy.
            const std::string iso = host::FormatIsoDate(*date);
            sqlite3_bind_text(insert_, parameter, iso.data(), static_cast<int>(iso.size()),
                              SQLITE_TRANSIENT);
        } else if (const auto *integer = std::get_if<int32_t>(&value)) {
            sqlite3_bind_int(insert_, parameter, *integer);
        } else {
            sqlite3_bind_null(insert_, parameter);
        }
    }

    // Once a failure is kept nothing more is sent, so no COMMIT can follow a failed row.
    bool execute(const std::string &sql) {
        if (failure_) return false;
        if (sqlite3_exec(database_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            fail();
            return false;
        }
        return true;
    }

    // Keeps the first error, as later ones may merely follow from it, and copies the text, which
    // SQLite may overwrite at its next call.
    void fail() {
        if (!failure_) failure_ = std::string("SQLite: ") + sqlite3_errmsg(database_);
    }

    // Borrowed from the SqliteDatabase that made this writer.
    sqlite3 *database_;
    std::string table_;
    WriterSettings settings_;
    sqlite3_stmt *insert_ = nullptr;
    bool inTransaction_ = false;
    std::optional<std::string> failure_;
    std::string dateTexts_;           // the dates of the row being written
    std::vector<size_t> dateStarts_;  // per column, and the end
};

// A table in a database of its own, which finish() closes after the table.
class NewDatabaseWriter final : public RecordWriter {
public:
    NewDatabaseWriter(std::unique_ptr<SqliteDatabase> database, std::unique_ptr<RecordWriter> table)
        : database_(std::move(database)), table_(std::move(table)) {}

    void begin(const std::vector<host::FieldDefinition> &fields,
               const std::vector<std::string> &columns) override {
        table_->begin(fields, columns);
    }
    void write(const host::Record &record) override { table_->write(record); }
    bool takesRows() const override { return table_->takesRows(); }
    void writeRow(const BatchRow &row) override { table_->writeRow(row); }
    std::optional<std::string> finish() override {
        std::optional<std::string> failure = table_->finish();
        // The table writer may still have to roll back, which needs the open handle, so it goes
        // before the database is closed. table_ is null from here on: no other call may follow
        // finish().
        table_.reset();
        std::optional<std::string> closing = database_->commit();
        return failure ? failure : closing;
    }

private:
    // Declared before table_ and so destroyed after it: a writer dropped without finish() still
    // has its database for the rollback.
    std::unique_ptr<SqliteDatabase> database_;
    std::unique_ptr<RecordWriter> table_;
};

}  // namespace

host::Result<std::unique_ptr<RecordWriter>> MakeSqliteWriter(const WriterTarget &target,
                                                             const WriterSettings &settings) {
    // The caller's database gains one more table; finish() then commits that table alone and
    // leaves the database open.
    if (target.database != nullptr) return target.database->tableWriter(target.table, settings);
    auto database = SqliteDatabase::OpenNew(target.stream, "the new database");
    if (!database) return database.error();
    // Moving the unique_ptr below leaves the SqliteDatabase at its address, so the handle this
    // table writer holds stays valid.
    std::unique_ptr<RecordWriter> table = (*database)->tableWriter(target.table, settings);
    return std::unique_ptr<RecordWriter>(
        std::make_unique<NewDatabaseWriter>(std::move(*database), std::move(table)));
}

std::unique_ptr<RecordWriter> SqliteDatabase::tableWriter(const std::string &table,
                                                          WriterSettings settings) {
    return std::make_unique<SqliteTableWriter>(handle_, table, std::move(settings));
}

}  // namespace zazid::rfxdump
