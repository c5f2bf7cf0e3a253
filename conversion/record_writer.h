// The output formats of rfxdump. A writer receives the field definitions
// once, then every record as a row of a record batch, then finish().
#pragma once

#include <cstdio>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zazid/host/field_definition.h"
#include "zazid/host/record_batch.h"
#include "zazid/host/result.h"

namespace zazid::rfxdump {

struct WriterSettings {
    bool raw = false;      // texts as stored, not decoded
    // CSV and TSV: a field without a value (--null), written as a text
    // would be; when absent, the format's own (nothing in CSV, \N in TSV).
    std::optional<std::string> nullText;
    bool byteOrderMark = false;  // CSV: the text starts with U+FEFF
    // CSV and TSV: a text or name that begins with =, +, -, @, TAB or CR
    // gets a single quote before it, so spreadsheets take it as text.
    bool spreadsheetSafe = false;
    bool header = true;          // CSV and TSV: a first line of the column names
    bool dropExisting = false;   // pgsql: DROP TABLE IF EXISTS before CREATE TABLE
};

class DateTexts;
class SqliteDatabase;

// What a pass over an input's records ahead of the conversion finds.
struct RecordCensus {
    uint64_t rows = 0;           // the records that go out under --on-damage
    uint64_t damagedValues = 0;  // those the conversion meets, as it counts them
};

// What a document (-f html) says of its input ahead of the records.
struct DocumentFacts {
    std::string title;     // the input's file name
    std::string table;     // the input's table name (its stem, or --table)
    std::string encoding;  // the code page its texts were decoded from
    bool encodingCertain = true;  // false when it was found and is in doubt
    // Counted in a pass of its own, which may still be running when the
    // records start to arrive (StartCountingRecords).
    std::shared_future<host::Result<RecordCensus>> census;
};

// What a writer writes to: the stream for formats written as bytes, the
// path of a new file for formats whose writer opens a file of its own;
// `table` names the input's data inside the output (a SQLite table).
struct WriterTarget {
    std::FILE *stream = nullptr;
    std::string path;
    std::string table;
    // SQLite: the database the table goes into (shared by several inputs,
    // or an existing one for --append) instead of a new file at path.
    SqliteDatabase *database = nullptr;
    DocumentFacts document;  // for -f html
};

// One row of a record batch as it goes out, with the values of the columns
// after the batch's own (the --with-location integers). A row that went out
// changed (conversion/changed_rows.h) carries its damaged values: each is a
// value without value, whose damage a format that shows it (html) writes.
struct BatchRow {
    const host::RecordBatch &batch;
    size_t row;
    const DateTexts &dates;  // the texts of the batch's dates
    std::span<const int32_t> extraIntegers;
    std::span<const host::DamagedValue> damaged = {};  // the row's, by field
};

// Rows first to end of a record batch, handed over in one call;
// extraIntegers holds extraPerRow integers per row, row after row (none
// without --with-location), and damaged the damaged values of those rows,
// by row, then field (none for rows that go out as the filter read them).
struct BatchRows {
    const host::RecordBatch &batch;
    size_t first;
    size_t end;
    const DateTexts &dates;
    std::span<const int32_t> extraIntegers;
    size_t extraPerRow;
    std::span<const host::DamagedValue> damaged = {};
};

// A last phase of a writer's finish() that takes a share of the whole
// conversion of a file (a workbook zipped at the end), for the progress line.
struct FinishPhase {
    double share = 0;            // of the conversion's work, 0 to 1
    const char *what = nullptr;  // "writing the workbook"
};

class RecordWriter {
public:
    virtual ~RecordWriter() = default;
    // columns: one distinct name per field (UniqueColumnNames).
    virtual void begin(const std::vector<host::FieldDefinition> &fields,
                       const std::vector<std::string> &columns) = 0;
    virtual void writeRow(const BatchRow &row) = 0;
    // The same rows as writeRow would take one by one, in their order; a
    // writer that spares itself work per row overrides it.
    virtual void writeRows(const BatchRows &rows) {
        if (!rows.damaged.empty()) {
            writeRowsWithDamage(rows);
            return;
        }
        for (size_t row = rows.first; row < rows.end; ++row) {
            const size_t extraAt = (row - rows.first) * rows.extraPerRow;
            writeRow(BatchRow{rows.batch, row, rows.dates,
                              rows.extraIntegers.subspan(extraAt, rows.extraPerRow)});
        }
    }
    // The batch whose rows went to writeRow is about to change or go: a
    // writer that kept rows to write them several at a time writes them now.
    virtual void batchDone() {}
    // Completes the output; the reason when it could not be written whole
    // (the system's, as strerror gives it, or the library's).
    virtual host::Result<void> finish() = 0;
    // What finish() does apart from writing as the records come: none for
    // a writer that writes each record as it takes it.
    virtual FinishPhase finishPhase() const { return {}; }
    // Values that the format could not hold as they were and that went out
    // changed, one message each for the user naming the record and the
    // column; empty when every value went out as read.
    virtual std::vector<std::string> alterations() const { return {}; }

protected:
    // writeRows for rows some of which have damaged values: each goes to
    // writeRow with its own.
    void writeRowsWithDamage(const BatchRows &rows) {
        std::span<const host::DamagedValue> damaged = rows.damaged;
        for (size_t row = rows.first; row < rows.end; ++row) {
            const size_t extraAt = (row - rows.first) * rows.extraPerRow;
            while (!damaged.empty() && damaged.front().row < row) damaged = damaged.subspan(1);
            size_t ofRow = 0;
            while (ofRow < damaged.size() && damaged[ofRow].row == row) ++ofRow;
            writeRow(BatchRow{rows.batch, row, rows.dates,
                              rows.extraIntegers.subspan(extraAt, rows.extraPerRow),
                              damaged.first(ofRow)});
            damaged = damaged.subspan(ofRow);
        }
    }
};

// The factories of the formats, one per writer file; output_formats.cpp
// lists them. The text formats write to target.stream, which stays the
// caller's. MakeSqliteWriter and MakeXlsxWriter are not in
// zazid_conversion: a program links zazid_conversion_sqlite and
// zazid_conversion_xlsx, or defines them itself (rfxdump, by loading its
// modules).
using WriterFactory = host::Result<std::unique_ptr<RecordWriter>> (*)(const WriterTarget &target,
                                                                     const WriterSettings &settings);
host::Result<std::unique_ptr<RecordWriter>> MakeCsvWriter(const WriterTarget &target,
                                                          const WriterSettings &settings);
host::Result<std::unique_ptr<RecordWriter>> MakeTsvWriter(const WriterTarget &target,
                                                          const WriterSettings &settings);
host::Result<std::unique_ptr<RecordWriter>> MakeJsonLinesWriter(const WriterTarget &target,
                                                                const WriterSettings &settings);
// An XHTML document on target.stream, titled and described by
// target.document.
host::Result<std::unique_ptr<RecordWriter>> MakeHtmlWriter(const WriterTarget &target,
                                                           const WriterSettings &settings);
// Writes table target.table into target.database, or into a new SQLite
// database in the regular file target.stream is open on (for reading and
// writing; written through its descriptor, never through the stream), in
// one transaction that finish() commits.
host::Result<std::unique_ptr<RecordWriter>> MakeSqliteWriter(const WriterTarget &target,
                                                             const WriterSettings &settings);
// A psql script on target.stream that creates table target.table and loads
// the records with COPY, in one transaction.
host::Result<std::unique_ptr<RecordWriter>> MakePgsqlWriter(const WriterTarget &target,
                                                            const WriterSettings &settings);
// An Excel workbook at target.path with its sheets named after
// target.table; a new sheet after every recordsPerSheet records.
inline constexpr uint32_t kMostRecordsPerSheet = 1048575;  // a sheet's rows less the header
host::Result<std::unique_ptr<RecordWriter>> MakeXlsxWriter(const WriterTarget &target,
                                                           const WriterSettings &settings);
host::Result<std::unique_ptr<RecordWriter>> MakeXlsxWriter(const WriterTarget &target,
                                                           const WriterSettings &settings,
                                                           uint32_t recordsPerSheet);

// Whether `text` is ASCII without control characters, quotes or
// backslashes: its JSON string is the text between two quotes.
bool IsPlainJsonText(std::string_view text);
// Appends `text` to `json` as a JSON string literal: quotes, backslashes and
// control characters escaped, and bytes that are not UTF-8 replaced by U+FFFD.
void AppendJsonString(std::string &json, std::string_view text);
// Appends `bytes` to `json` as a JSON string literal of the characters
// U+0000 to U+00FF whose numbers are the bytes, so that encoding the string
// as Latin-1 gives the bytes back (-e raw).
void AppendJsonByteString(std::string &json, std::string_view bytes);

// Writes `line` to out; false when the stream failed.
bool WriteLine(std::FILE *out, const std::string &line);

}  // namespace zazid::rfxdump
