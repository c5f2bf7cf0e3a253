// A scan over a database's records for one SQLite cursor: a range of record
// numbers read in batches that start small and grow, so that a query that
// stops early (LIMIT, a rowid lookup) reads little past what it used. A
// range that does not start at the first record is reached by a direct read
// of the record before it, not by reading the records before it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sqlite/record_range.h"
#include "zazid/host/database.h"
#include "zazid/host/filter_library.h"
#include "zazid/host/record_batch.h"
#include "zazid/host/result.h"

namespace zazid::sqlite {

class RecordScan {
public:
    // Opens the database at path for a scan of its own.
    static host::Result<std::unique_ptr<RecordScan>> Open(const host::FilterLibrary &library,
                                                          const std::string &path,
                                                          const host::OpenOptions &options);

    const host::Database &database() const { return *database_; }
    // Which fields' texts the scans decode (the others are never asked for).
    void decodeTextsOf(std::vector<bool> fields);

    // Starts over at the first record of `range` that the index declares;
    // `wanted`, when not 0, is how many records the query is known to want
    // at most (its LIMIT and OFFSET), which the first batch need not pass.
    host::Result<void> start(RecordRange range, uint64_t wanted = 0);
    bool atEnd() const { return row_ >= batch_.rows; }
    // Moves to the next record of the range.
    void advance();

    const host::RecordBatch &batch() const { return batch_; }
    size_t row() const { return row_; }
    const host::RowInfo &info() const { return batch_.info[row_]; }
    // The damaged values of the current record, by field.
    std::span<const host::DamagedValue> damage() const;

private:
    RecordScan(const host::FilterLibrary &library, std::string path, host::OpenOptions options,
               std::unique_ptr<host::Database> database)
        : library_(library), path_(std::move(path)), options_(std::move(options)),
          database_(std::move(database)) {}

    // Reads the next batch of the range; none when it is used up.
    void fetch();

    const host::FilterLibrary &library_;
    std::string path_;
    host::OpenOptions options_;
    std::unique_ptr<host::Database> database_;
    std::vector<bool> decodedFields_;
    bool read_ = false;  // the database has handed out records since it opened
    host::RecordBatch batch_;
    host::Record skipped_;  // the record before the range, read to stand after it
    size_t row_ = 0;
    size_t damageAt_ = 0;      // the first entry of batch_.damaged not before row_
    uint64_t nextNumber_ = 1;  // of the record after the batch
    uint64_t last_ = 0;
    size_t batchRows_ = 0;
};

}  // namespace zazid::sqlite
