#include "sqlite/record_scan.h"

#include <algorithm>

namespace zazid::sqlite {
namespace {

// A scan's first batch, and the most rows one holds: twice the rows of the
// batch before, from the one up to the other.
constexpr size_t kFirstBatchRows = 8;
constexpr size_t kMostBatchRows = 1024;

}  // namespace

host::Result<std::unique_ptr<RecordScan>> RecordScan::Open(const host::FilterLibrary &library,
                                                           const std::string &path,
                                                           const host::OpenOptions &options) {
    host::Result<std::unique_ptr<host::Database>> opened =
        host::Database::Open(library, path, options);
    if (!opened) return opened.error();
    return std::unique_ptr<RecordScan>(new RecordScan(library, path, options, std::move(*opened)));
}

void RecordScan::decodeTextsOf(std::vector<bool> fields) {
    decodedFields_ = fields;
    database_->decodeTextsOf(std::move(fields));
}

host::Result<void> RecordScan::start(RecordRange range, uint64_t wanted) {
    batch_.rows = 0;
    row_ = damageAt_ = 0;
    last_ = std::min<uint64_t>(range.last, database_->recordsInIndex());
    nextNumber_ = range.first;
    batchRows_ = wanted == 0 ? kFirstBatchRows
                             : static_cast<size_t>(std::min<uint64_t>(wanted, kMostBatchRows));
    if (range.first > last_) return {};
    if (range.first == 1 && read_) {
        // The filter reads on from where it stands; from the start again
        // means a database opened again.
        host::Result<std::unique_ptr<host::Database>> opened =
            host::Database::Open(library_, path_, options_);
        if (!opened) return opened.error();
        database_ = std::move(*opened);
        database_->decodeTextsOf(decodedFields_);
        read_ = false;
    }
    if (range.first > 1 && !database_->read(range.first - 1, skipped_)) {
        last_ = 0;
        return {};
    }
    read_ = true;
    fetch();
    return {};
}

void RecordScan::advance() {
    if (++row_ >= batch_.rows) {
        fetch();
        return;
    }
    const std::vector<host::DamagedValue> &damaged = batch_.damaged;
    while (damageAt_ < damaged.size() && damaged[damageAt_].row < row_) ++damageAt_;
}

void RecordScan::fetch() {
    row_ = damageAt_ = 0;
    batch_.rows = 0;
    if (nextNumber_ > last_) return;
    const uint64_t left = last_ - nextNumber_ + 1;
    const size_t rows = static_cast<size_t>(std::min<uint64_t>(batchRows_, left));
    batchRows_ = std::min(batchRows_ * 2, kMostBatchRows);
    if (!database_->nextBatch(batch_, rows)) {
        batch_.rows = 0;
        nextNumber_ = last_ + 1;
        return;
    }
    nextNumber_ += batch_.rows;
}

std::span<const host::DamagedValue> RecordScan::damage() const {
    const std::vector<host::DamagedValue> &damaged = batch_.damaged;
    const size_t first = damageAt_;
    size_t end = first;
    while (end < damaged.size() && damaged[end].row == row_) ++end;
    return std::span<const host::DamagedValue>(damaged).subspan(first, end - first);
}

}  // namespace zazid::sqlite
