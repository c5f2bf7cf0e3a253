// The SQLite writer and the file system it writes new databases through,
// tested directly: rows of a record batch go in the same however they come
// (one by one, several to a statement, some copied out of their batch),
// and a database written through a descriptor holds up when SQLite spills
// pages to it and rolls them back.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conversion/changed_rows.h"
#include "conversion/date_texts.h"
#include "conversion/location_columns.h"
#include "conversion/record_writer.h"
#include "conversion/sqlite_descriptor_vfs.h"

namespace zazid::rfxdump {
namespace {

namespace fs = std::filesystem;

// Day numbers are added to this base to get a Julian day: day 1 gives 2415021, and day 65535 gives
// 2480555, which is 2079-06-05.
constexpr int32_t kDateBase = 2415020;  // day number 1 is 1900-01-01

class SqliteWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp puts the chosen name into this array in place, so it has to be a writable array
        // and scratch_ is set only after the call.
        char pattern[] = "/tmp/zazid-sqlite-writer-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        scratch_ = pattern;
    }
    void TearDown() override { fs::remove_all(scratch_); }

    // Every row of table t as "type:value" per column, in rowid order.
    static std::string Dump(const fs::path &path) {
        sqlite3 *database = nullptr;
        if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            // A failed open can still leave a handle that has to be closed; closing a null one
            // does nothing.
            sqlite3_close(database);
            return "cannot open";
        }
        sqlite3_stmt *select = nullptr;
        std::string text;
        // If the table is missing the prepare fails, select stays null and the result is an empty
        // string, which is also what an empty table gives.
        if (sqlite3_prepare_v2(database, "SELECT * FROM t ORDER BY rowid", -1, &select, nullptr) ==
            SQLITE_OK) {
            while (sqlite3_step(select) == SQLITE_ROW) {
                for (int i = 0; i < sqlite3_column_count(select); ++i) {
                    sqlite3_value *value = sqlite3_column_value(select, i);
                    // The type is read before the bytes, because asking for the bytes of a number
                    // converts it to text and its type can't be relied on afterwards. The codes
                    // are 1 integer, 2 float, 3 text, 4 blob and 5 null.
                    const int type = sqlite3_value_type(value);
                    text += std::to_string(type) + ":";
                    if (type != SQLITE_NULL) {
                        const auto *bytes = static_cast<const char *>(sqlite3_value_blob(value));
                        // A value of zero length comes back as a null pointer, which append must
                        // not be given. An empty text thus dumps as "3:|", while no value dumps as
                        // "5:|".
                        text.append(bytes == nullptr ? "" : bytes,
                                    static_cast<size_t>(sqlite3_value_bytes(value)));
                    }
                    text += "|";
                }
                text += "\n";
            }
        }
        sqlite3_finalize(select);
        sqlite3_close(database);
        return text;
    }

    // Writes table t of the fields into a new database file and dumps it.
    std::string Written(const std::vector<host::FieldDefinition> &fields,
                        const WriterSettings &settings,
                        const std::function<void(RecordWriter &)> &feed) {
        const fs::path path = scratch_ / ("t" + std::to_string(++made_) + ".sqlite");
        std::FILE *file = std::fopen(path.c_str(), "w+b");
        if (file == nullptr) return "no file";
        {
            WriterTarget target;
            target.stream = file;
            target.table = "t";
            auto made = MakeSqliteWriter(target, settings);
            if (!made) return made.error().message;
            std::vector<std::string> columns;
            for (size_t i = 0; i < fields.size(); ++i) columns.push_back("c" + std::to_string(i));
            (*made)->begin(fields, columns);
            feed(**made);
            if (host::Result<void> finished = (*made)->finish(); !finished) {
                return finished.error().message;
            }
        }
        std::fclose(file);
        return Dump(path);
    }

    fs::path scratch_;
    int made_ = 0;
};

host::FieldDefinition Field(host::FieldKind kind) {
    host::FieldDefinition field;
    field.kind = kind;
    return field;
}

// Texts with bytes that are no UTF-8 in the raw encoding, an empty text and
// no value; the largest numbers; the first and the last day number. Rows go
// round these three, each with its number in the integer column from the
// fourth row on, so that rows out of order show.
host::RecordBatch ValuesOfEveryKind(size_t rows) {
    host::RecordBatch batch;
    batch.rows = rows;
    batch.columns.resize(4);
    host::ColumnValues &text = batch.columns[0];
    host::ColumnValues &number = batch.columns[1];
    host::ColumnValues &date = batch.columns[2];
    host::ColumnValues &integer = batch.columns[3];
    text.kind = host::FieldKind::Text;
    number.kind = host::FieldKind::Number;
    date.kind = host::FieldKind::Date;
    integer.kind = host::FieldKind::Integer;
    const std::string_view texts[] = {"M\x81ller, 'x'", "", ""};
    const double numbers[] = {0.1, std::numeric_limits<double>::max(), 0};
    const int32_t days[] = {1, 0, 65535};
    const int32_t integers[] = {0, -7, std::numeric_limits<int32_t>::max()};
    // One line for each kind of row, in the order text, number, date, integer. The first has no
    // integer, the second no date, the third neither text nor number.
    const uint8_t present[][4] = {{1, 1, 1, 0}, {1, 1, 0, 1}, {0, 0, 1, 1}};
    batch.info.resize(rows);
    for (size_t row = 0; row < rows; ++row) {
        const size_t kind = row % 3;
        // A value that is not present still gets its place in each column, so that one row index
        // fits all of them.
        text.present.push_back(present[kind][0]);
        text.text += texts[kind];
        // Texts lie end to end and only their ends are kept. The first text has 11 bytes, so the
        // ends run 11, 11, 11, 22: row 3 is bytes 11 to 21, and rows 1 and 2 take up none.
        text.textEnds.push_back(text.text.size());
        number.present.push_back(present[kind][1]);
        number.numbers.push_back(numbers[kind]);
        date.present.push_back(present[kind][2]);
        date.integers.push_back(days[kind]);
        integer.present.push_back(row < 3 ? present[kind][3] : 1);
        integer.integers.push_back(row < 3 ? integers[kind] : static_cast<int32_t>(row));
        batch.info[row].number = row + 1;
        batch.info[row].blockOffset = 4096;
        // The cast keeps the subtraction signed: row 341 gives 8, row 342 gives -16. Such offsets
        // need not be real, since both ways of writing take them from the same batch.
        batch.info[row].slotOffset = 8192 - 24 * static_cast<int64_t>(row);
    }
    return batch;
}

TEST_F(SqliteWriterTest, BatchRowsGoInTheSameHoweverTheyCome) {
    const DateTexts dates(kDateBase);
    const std::vector<host::FieldDefinition> fields = {
        Field(host::FieldKind::Text), Field(host::FieldKind::Number), Field(host::FieldKind::Date),
        Field(host::FieldKind::Integer)};
    WriterSettings raw;
    raw.raw = true;
    // A few rows, and enough for rows to go in several to a statement, with
    // batches ending and rows copied out of the batch (as rows that go out
    // changed are) in between.
    struct Feed {
        size_t rows;
        size_t rowsPerBatch;
        size_t copyEvery;  // every so many rows goes as a copy
    };
    for (const Feed feed : {Feed{3, 3, 0}, Feed{2600, 1000, 777}}) {
        const host::RecordBatch batch = ValuesOfEveryKind(feed.rows);
        for (const WriterSettings &settings : {WriterSettings{}, raw}) {
            for (const bool withLocation : {false, true}) {
                const std::vector<host::FieldDefinition> columns =
                    withLocation ? WithLocationFields(fields) : fields;
                const auto locationOf = [&](size_t row) {
                    const host::RowInfo &info = batch.info[row];
                    return LocationIntegers(info.number, info.blockOffset, info.slotOffset);
                };
                const size_t extraCount = withLocation ? kLocationColumnCount : 0;
                // Each row its own batch: none waits for others to go in with it.
                const std::string oneByOne = Written(columns, settings, [&](RecordWriter &writer) {
                    for (size_t row = 0; row < batch.rows; ++row) {
                        const auto location = locationOf(row);
                        writer.writeRow(
                            BatchRow{batch, row, dates, std::span(location).first(extraCount)});
                        writer.batchDone();
                    }
                });
                const std::string asRows = Written(columns, settings, [&](RecordWriter &writer) {
                    ChangedRows changed;
                    changed.clear();
                    for (size_t row = 0; row < batch.rows; ++row) {
                        const auto location = locationOf(row);
                        const std::span<const int32_t> extra =
                            std::span(location).first(extraCount);
                        if (feed.copyEvery != 0 && row % feed.copyEvery == feed.copyEvery - 1) {
                            BatchRows copy = changed.add(batch, row, {}, NulPolicy{}, dates);
                            copy.extraIntegers = extra;
                            copy.extraPerRow = extraCount;
                            writer.writeRows(copy);
                        } else {
                            writer.writeRow(BatchRow{batch, row, dates, extra});
                        }
                        if (row % feed.rowsPerBatch == feed.rowsPerBatch - 1) {
                            writer.batchDone();
                            changed.clear();
                        }
                    }
                    writer.batchDone();
                });
                EXPECT_EQ(asRows, oneByOne)
                    << feed.rows << " rows, raw " << settings.raw << ", location " << withLocation;
                const std::string firstText =
                    std::string(settings.raw ? "4" : "3") + ":M\x81ller, 'x'|";
                const std::string location = withLocation ? "1:1|1:4096|1:8192|" : "";
                EXPECT_EQ(asRows.substr(0, asRows.find('\n')),
                          firstText + "2:0.1|3:1900-01-01|5:|" + location);
                EXPECT_NE(asRows.find("3:2079-06-05|"), std::string::npos);
                EXPECT_EQ(static_cast<size_t>(std::count(asRows.begin(), asRows.end(), '\n')),
                          feed.rows);
            }
        }
    }
}

// Through the descriptor with a cache of two pages: every page is spilled
// into the file and read back, and a rolled-back transaction puts the
// spilled pages and the file's size back. The descriptor stays open.
TEST_F(SqliteWriterTest, ADatabaseOnADescriptorSpillsAndRollsBackLikeAFile) {
    const fs::path path = scratch_ / "spilled.sqlite";
    std::FILE *file = std::fopen(path.c_str(), "w+b");
    ASSERT_NE(file, nullptr);
    sqlite3 *database = nullptr;
    // The descriptor's number travels in the database name, and only the file system named in the
    // last argument is meant to read it that way, so the two go together.
    ASSERT_EQ(sqlite3_open_v2(DescriptorDatabaseName(fileno(file)).c_str(), &database,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, DescriptorVfsName()),
              SQLITE_OK);
    const auto run = [&](const char *sql) {
        return sqlite3_exec(database, sql, nullptr, nullptr, nullptr);
    };
    // The rollback journal is kept in memory, so the database needs no second file beside the one
    // descriptor.
    ASSERT_EQ(run("PRAGMA journal_mode=MEMORY; PRAGMA cache_size=2; CREATE TABLE t (n INTEGER, b BLOB)"),
              SQLITE_OK);
    // 3000 blobs of 200 bytes make 600000 bytes, far more than two cached pages can hold before
    // the commit.
    ASSERT_EQ(run("BEGIN; WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 3000) "
                  "INSERT INTO t SELECT n, randomblob(200) FROM s; COMMIT"),
              SQLITE_OK)
        << sqlite3_errmsg(database);
    const off_t committedSize = static_cast<off_t>(fs::file_size(path));
    // Deleting 1500 rows frees about 300000 bytes and the new blobs need 900000, so the file has
    // to grow as well as have old pages overwritten before the rollback.
    ASSERT_EQ(run("BEGIN; DELETE FROM t WHERE n % 2 = 0; "
                  "WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 3000) "
                  "INSERT INTO t SELECT n, randomblob(300) FROM s; ROLLBACK"),
              SQLITE_OK)
        << sqlite3_errmsg(database);
    // The close succeeds only when no statement is left open, and the size is compared after it.
    ASSERT_EQ(sqlite3_close(database), SQLITE_OK);
    EXPECT_EQ(static_cast<off_t>(fs::file_size(path)), committedSize);
    EXPECT_EQ(std::fflush(file), 0);
    EXPECT_EQ(lseek(fileno(file), 0, SEEK_SET), 0);  // still open
    std::fclose(file);

    // Opened by path with the default file system, so the check does not depend on the one under
    // test.
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *query = nullptr;
    // An intact database gives the single row "ok"; otherwise the subquery takes the first problem
    // reported.
    ASSERT_EQ(sqlite3_prepare_v2(database,
                                 "SELECT (SELECT integrity_check FROM pragma_integrity_check), "
                                 "count(*), sum(n), sum(length(b)) FROM t",
                                 -1, &query, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(query), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(query, 0)), "ok");
    // Had the second transaction stayed, there would be 4500 rows and 1200000 bytes of blobs; the
    // sums also catch a mix of old and new rows.
    EXPECT_EQ(sqlite3_column_int64(query, 1), 3000);
    EXPECT_EQ(sqlite3_column_int64(query, 2), 3000 * 3001 / 2);
    EXPECT_EQ(sqlite3_column_int64(query, 3), 3000 * 200);
    sqlite3_finalize(query);
    sqlite3_close(database);
}

}  // namespace
}  // namespace zazid::rfxdump
