// One open database as the Python package reads it: the reading API's
// Database with the package's options applied (the row window, the columns,
// what to do with damage). Plain C++, so that it can run without the GIL;
// calls on one Reader are serialised by its own lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "python/src/column_batch.h"
#include "python/src/damage_policy.h"
#include "python/src/read_error.h"
#include "python/src/record_rows.h"
#include "zazid/host/database.h"
#include "zazid/host/record_batch.h"

namespace zazid::python {

struct ReaderOptions {
    std::string encoding = host::kDefaultEncoding;
    uint64_t rowOffset = 0;               // records passed over first
    std::optional<uint64_t> rowLimit;     // at most this many records after them
    bool storedBytes = false;             // texts as stored, not as UTF-8
    bool withLocation = false;            // each record's number, block and slot too
    OnDamage onDamage = OnDamage::Mark;
    // The most bytes of texts all reads together may hand out (max_output);
    // a read that passes it throws ReadError (output-too-large).
    std::optional<uint64_t> mostOutputBytes;
};

class Reader {
public:
    // Opens the database; throws ReadError with the reading API's message.
    Reader(const host::FilterLibrary &library, const std::string &path, ReaderOptions options);

    const std::string &path() const { return database_->name(); }
    const std::vector<host::FieldDefinition> &fields() const { return database_->fields(); }
    // The column names, as rfxdump writes them.
    const std::vector<std::string> &columnNames() const { return columnNames_; }
    // Records the file's index of data blocks declares.
    uint64_t recordsInIndex() const { return database_->recordsInIndex(); }
    uint64_t fileSize() const { return database_->fileSize(); }
    const ReaderOptions &options() const { return options_; }
    // The code page the texts are read in, settled when the file opened.
    const host::CodePageChoice &codePage() const { return database_->codePage(); }
    // The Julian day of date value 0: a date column holds day numbers from it.
    int32_t dateBase() const { return database_->dateBase(); }
    // The text bytes read so far that the code page does not define.
    host::UndefinedBytes undefinedBytes();

    // The next records, at most `rows`, as columns of the selected fields.
    // Fewer rows only at the end of the window (finished()) or where their
    // texts reach mostTextBytes. Both reads throw ReadError
    // when the file changed since it was opened.
    // With mostTextBytes, the read ends, however few rows it holds, with the
    // record that brings its texts to that many bytes (texts as stored) or
    // with the record batch that does (decoded texts).
    ColumnBatch readColumns(const std::vector<size_t> &selected, size_t rows,
                            std::optional<uint64_t> mostTextBytes = std::nullopt);
    // The next records, at most `rows` (fewer where their texts pass 8 MB),
    // whole, as views of the batches they were read in; damaged values are
    // nulled under OnDamage::Mark.
    RecordRows readRows(size_t rows);
    // The damage reported since the last call.
    std::vector<DamageEntry> takeDamage();
    bool finished();

private:
    ColumnBatch readColumnsLocked(const std::vector<size_t> &selected, size_t rows,
                                  std::optional<uint64_t> mostTextBytes);
    RecordRows readRowsLocked(size_t rows, std::optional<uint64_t> mostTextBytes,
                              uint64_t &textBytes);
    // Throws ReadError when the file changed since it was opened: the rows
    // just read may then be a mix of versions, or zeros where it was cut.
    void refuseIfChanged() const;
    // The texts' bytes a read may gather before it ends: mostTextBytes, and
    // one byte past what the output limit leaves, so that passing it shows.
    std::optional<uint64_t> textBudget(std::optional<uint64_t> mostTextBytes) const;
    // Counts the texts read; throws ReadError once they pass the output limit.
    void countOutput(uint64_t textBytes);
    // Whether rows of batch_ are left to hand out, reading the window's next
    // records (at most mostRows) into it when none are; false at the end.
    bool pendingRows(uint64_t mostRows);
    // Hands out the next row of batch_: whether the damage policy lets it
    // through (`nulled` then flags the values to give without one). Throws
    // ReadError under OnDamage::Error.
    bool acceptRow(std::vector<bool> &nulled);
    // With texts as stored, the batches leave them undecoded: each is decoded
    // only to count the bytes the code page does not define, as
    // undefinedBytes() tells them for decoded texts.
    void countUndefined(const host::RecordBatch &batch);
    // Reads past the first rowOffset records once; false at the end.
    bool passOffset();
    uint64_t windowLeft() const;
    uint64_t rowsPerBatch() const;
    // Whether a record with this damage goes in, reporting the damage;
    // throws ReadError under OnDamage::Error.
    bool accept(std::vector<DamageEntry> &&damage);
    // Records the window still holds by the index's count (for reserving room).
    size_t recordsLeft() const;
    // The failure on_damage="error" raises for a damaged value.
    ReadError DamageError(const DamageEntry &damage) const;

    std::unique_ptr<host::Database> database_;
    ReaderOptions options_;
    std::vector<std::string> columnNames_;
    std::mutex mutex_;
    uint64_t recordsTaken_ = 0;  // records of the window read so far
    uint64_t passed_ = 0;        // records passed over before the window
    uint64_t textBytesOut_ = 0;  // of the texts handed out so far
    // The batch being handed out, from row nextRow_ on. Once RecordRows view
    // it, the next records go into a new one.
    std::shared_ptr<host::RecordBatch> batch_ = std::make_shared<host::RecordBatch>();
    bool batchHandedOut_ = false;
    size_t nextRow_ = 0;
    size_t damageCursor_ = 0;  // DamageOfRow's walk of batch_->damaged
    host::RecordBatch passedOver_;
    // Decodes the stored texts to count what undefinedBytes() adds; only with
    // storedBytes and a code page other than raw.
    std::optional<host::TextDecoder> undefinedCounter_;
    std::string decoded_;
    bool ended_ = false;
    std::vector<DamageEntry> damage_;
};

}  // namespace zazid::python
