// One table of a SQLite database (table_schema.h gives its columns' types),
// created and filled in one transaction: finish() commits it, and a writer
// dropped before that rolls it back. Every identifier is quoted, and every
// value goes in through a bound parameter.
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/date_texts.h"
#include "conversion/location_columns.h"
#include "conversion/record_writer.h"
#include "conversion/sql_text.h"
#include "conversion/sqlite_connection.h"
#include "conversion/table_schema.h"

namespace zazid::rfxdump {
namespace {

// Rows of record batches go in this many to an INSERT of as many rows (fewer
// where the parameters of one statement would pass SQLite's limit): each
// statement run costs its own setup and halt, and a cursor opened and closed.
constexpr size_t kRowsPerInsert = 32;
constexpr size_t kRowsBeforeGrouping = 1024;

class SqliteTableWriter final : public RecordWriter {
public:
    SqliteTableWriter(sqlite3 *database, std::string table, WriterSettings settings)
        : database_(database), table_(std::move(table)), settings_(std::move(settings)) {}

    ~SqliteTableWriter() override {
        sqlite3_finalize(insertOne_);
        sqlite3_finalize(insertMany_);
        if (inTransaction_) sqlite3_exec(database_, "ROLLBACK", nullptr, nullptr, nullptr);
    }

    void begin(const std::vector<host::FieldDefinition> &fields,
               const std::vector<std::string> &columns) override {
        if (!execute("BEGIN")) return;
        inTransaction_ = true;
        const std::string create =
            CreateTableStatement(SqlDialect::Sqlite, {table_, fields, columns, settings_.raw});
        if (!execute(create)) return;
        if (fields.empty()) return;  // rows of no values: nothing to insert
        fieldCount_ = fields.size();
        const auto mostParameters =
            static_cast<size_t>(sqlite3_limit(database_, SQLITE_LIMIT_VARIABLE_NUMBER, -1));
        rowsPerInsert_ = std::clamp<size_t>(mostParameters / fieldCount_, 1, kRowsPerInsert);
        insertOne_ = prepareInsert(1);
        dateSlots_.resize(rowsPerInsert_ * fieldCount_);
    }

    // Once the table is past its first rows, a row is kept until a
    // statement's worth of rows is there, or the batch ends.
    void writeRow(const BatchRow &row) override {
        if (insertOne_ == nullptr || failure_) return;
        PendingRow pending{&row.batch, row.row, row.dates, {}, 0};
        pending.extraCount = std::min(row.extraIntegers.size(), pending.extra.size());
        std::copy_n(row.extraIntegers.begin(), pending.extraCount, pending.extra.begin());
        if (!grouping()) {
            bindRow(insertOne_, 0, pending);
            step(insertOne_);
            return;
        }
        pending_.push_back(pending);
        if (pending_.size() < rowsPerInsert_) return;
        for (size_t i = 0; i < pending_.size(); ++i) bindRow(insertMany_, i, pending_[i]);
        step(insertMany_);
        pending_.clear();
    }

    void batchDone() override { insertPending(); }

    host::Result<void> finish() override {
        insertPending();
        sqlite3_finalize(insertOne_);
        sqlite3_finalize(insertMany_);
        insertOne_ = insertMany_ = nullptr;
        if (!failure_ && execute("COMMIT")) inTransaction_ = false;
        if (failure_) return *failure_;
        return {};
    }

private:
    // A row of a batch that is still to go in, with its location integers.
    struct PendingRow {
        const host::RecordBatch *batch;
        size_t row;
        DateTexts dates;
        std::array<int32_t, kLocationColumnCount> extra;
        size_t extraCount;
    };

    // Whether rows go in several to a statement: preparing that statement
    // costs about as much as running a hundred rows one by one, so a table
    // gets it only after kRowsBeforeGrouping rows.
    bool grouping() {
        if (insertMany_ != nullptr) return true;
        if (rowsPerInsert_ == 1 || ++singleRows_ <= kRowsBeforeGrouping) return false;
        insertMany_ = prepareInsert(rowsPerInsert_);
        return insertMany_ != nullptr;
    }

    sqlite3_stmt *prepareInsert(size_t rows) {
        std::string insert = "INSERT INTO " + QuotedIdentifier(table_) + " VALUES ";
        for (size_t row = 0; row < rows; ++row) {
            insert += row == 0 ? "(" : ", (";
            for (size_t i = 0; i < fieldCount_; ++i) insert += i == 0 ? "?" : ", ?";
            insert += ")";
        }
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(database_, insert.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            fail();
        }
        return statement;
    }

    // The rows kept so far, one statement each, while their batch is there.
    void insertPending() {
        if (!failure_) {
            for (const PendingRow &row : pending_) {
                bindRow(insertOne_, 0, row);
                step(insertOne_);
            }
        }
        pending_.clear();
    }

    void step(sqlite3_stmt *statement) {
        if (sqlite3_step(statement) != SQLITE_DONE) fail();
        sqlite3_reset(statement);
    }

    // Binds the values of `row` as the statement's row `place` (counted
    // from 0). Every parameter is bound again for each row, so the
    // statement's bindings need no clearing in between.
    void bindRow(sqlite3_stmt *statement, size_t place, const PendingRow &row) {
        const std::vector<host::ColumnValues> &columns = row.batch->columns;
        const size_t first = place * fieldCount_;
        for (size_t i = 0; i < columns.size(); ++i) {
            bindColumn(statement, first + i, columns[i], row.row, row.dates);
        }
        for (size_t i = 0; i < row.extraCount; ++i) {
            sqlite3_bind_int(statement, static_cast<int>(first + columns.size() + i + 1),
                             row.extra[i]);
        }
    }

    // index: the parameter's, counted from 0; a date is spelled into the
    // slot of that parameter, which stays as it is until the statement ran.
    void bindColumn(sqlite3_stmt *statement, size_t index, const host::ColumnValues &column,
                    size_t row, const DateTexts &dates) {
        const int parameter = static_cast<int>(index + 1);
        if (column.present[row] == 0) {
            sqlite3_bind_null(statement, parameter);
            return;
        }
        switch (column.kind) {
            case host::FieldKind::Text: {
                const std::string_view text = column.textAt(row);
                bindText(statement, parameter, text.data(), text.size());
                return;
            }
            case host::FieldKind::Number:
                sqlite3_bind_double(statement, parameter, column.numbers[row]);
                return;
            case host::FieldKind::Integer:
                sqlite3_bind_int(statement, parameter, column.integers[row]);
                return;
            case host::FieldKind::Date: {
                char *text = dateSlots_[index].data();
                const char *end = dates.write(text, column.integers[row]);
                sqlite3_bind_text(statement, parameter, text, static_cast<int>(end - text),
                                  SQLITE_STATIC);
                return;
            }
            case host::FieldKind::Other:
                break;
        }
        sqlite3_bind_null(statement, parameter);
    }

    // Stored bytes are no valid UTF-8 in general: a BLOB keeps them exactly.
    void bindText(sqlite3_stmt *statement, int parameter, const char *bytes, size_t size) {
        if (settings_.raw) {
            sqlite3_bind_blob(statement, parameter, bytes, static_cast<int>(size), SQLITE_STATIC);
        } else {
            sqlite3_bind_text(statement, parameter, bytes, static_cast<int>(size), SQLITE_STATIC);
        }
    }

    bool execute(const std::string &sql) {
        if (failure_) return false;
        if (sqlite3_exec(database_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            fail();
            return false;
        }
        return true;
    }

    void fail() {
        if (!failure_) {
            failure_ = host::Error{host::ErrorCode::CannotWrite,
                                   std::string("SQLite: ") + sqlite3_errmsg(database_)};
        }
    }

    sqlite3 *database_;
    std::string table_;
    WriterSettings settings_;
    size_t fieldCount_ = 0;     // the parameters of one row
    size_t rowsPerInsert_ = 1;  // the rows of insertMany_
    sqlite3_stmt *insertOne_ = nullptr;
    sqlite3_stmt *insertMany_ = nullptr;  // prepared once grouping() starts
    size_t singleRows_ = 0;               // rows of batches that went in one by one
    std::vector<PendingRow> pending_;
    std::vector<std::array<char, kMostDateTextSize>> dateSlots_;  // one per parameter
    bool inTransaction_ = false;
    std::optional<host::Error> failure_;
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
    void writeRow(const BatchRow &row) override { table_->writeRow(row); }
    void batchDone() override { table_->batchDone(); }
    host::Result<void> finish() override {
        host::Result<void> filled = table_->finish();
        table_.reset();
        host::Result<void> closed = database_->commit();
        return filled ? closed : filled;
    }

private:
    std::unique_ptr<SqliteDatabase> database_;
    std::unique_ptr<RecordWriter> table_;
};

}  // namespace

host::Result<std::unique_ptr<RecordWriter>> MakeSqliteWriter(const WriterTarget &target,
                                                             const WriterSettings &settings) {
    if (target.database != nullptr) return target.database->tableWriter(target.table, settings);
    auto database = SqliteDatabase::OpenNew(target.stream, "the new database");
    if (!database) return database.error();
    std::unique_ptr<RecordWriter> table = (*database)->tableWriter(target.table, settings);
    return std::unique_ptr<RecordWriter>(
        std::make_unique<NewDatabaseWriter>(std::move(*database), std::move(table)));
}

std::unique_ptr<RecordWriter> SqliteConnection::tableWriter(const std::string &table,
                                                            WriterSettings settings) {
    return std::make_unique<SqliteTableWriter>(handle_, table, std::move(settings));
}

}  // namespace zazid::rfxdump
