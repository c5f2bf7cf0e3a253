#include "python/src/reader.h"

#include "python/src/read_error.h"

namespace zazid::python {
namespace {

// Room reserved at the start of a batch; a larger batch grows as it fills.
constexpr size_t kMostReservedRows = 1 << 16;

}  // namespace

Reader::Reader(const host::FilterLibrary &library, const std::string &path,
               ReaderOptions options)
    : options_(std::move(options)) {
    host::OpenOptions open;
    open.encoding = options_.encoding;
    auto opened = host::Database::Open(library, path, open);
    if (!opened) throw ReadError(opened.error());
    database_ = std::move(*opened);
}

bool Reader::nextInWindow(host::Record &record) {
    if (ended_) return false;
    if (!offsetPassed_) {
        for (uint64_t passed = 0; passed < options_.rowOffset; ++passed) {
            if (!database_->next(record)) {
                ended_ = true;
                return false;
            }
        }
        offsetPassed_ = true;
    }
    if ((options_.rowLimit && recordsTaken_ >= *options_.rowLimit) || !database_->next(record)) {
        ended_ = true;
        return false;
    }
    ++recordsTaken_;
    return true;
}

bool Reader::nextAccepted(host::Record &record, std::vector<bool> &nulled) {
    while (nextInWindow(record)) {
        std::vector<DamageEntry> damage = DamageOf(record, nulled);
        if (damage.empty()) return true;
        if (options_.onDamage == OnDamage::Error) {
            const DamageEntry &first = damage.front();
            std::string where = "record " + std::to_string(first.record);
            if (first.field) where += ", field " + fields()[*first.field].nameUtf8;
            throw ReadError(path() + ": " + where + ": " + first.reason, "damaged", first.offset);
        }
        damage_.insert(damage_.end(), damage.begin(), damage.end());
        if (options_.onDamage == OnDamage::Mark) return true;
    }
    return false;
}

ColumnBatch Reader::readColumns(const std::vector<size_t> &selected, size_t rows) {
    std::lock_guard<std::mutex> lock(mutex_);
    ColumnBatch batch(fields(), selected, options_.storedBytes);
    batch.reserve(rows < kMostReservedRows ? rows : kMostReservedRows);
    host::Record record;
    std::vector<bool> nulled;
    while (batch.rows() < rows && nextAccepted(record, nulled)) batch.append(record, nulled);
    return batch;
}

std::vector<host::Record> Reader::readRecords(size_t rows) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<host::Record> records;
    host::Record record;
    std::vector<bool> nulled;
    while (records.size() < rows && nextAccepted(record, nulled)) {
        for (size_t i = 0; i < nulled.size() && i < record.values.size(); ++i) {
            if (nulled[i]) record.values[i] = host::NullValue{};
        }
        records.push_back(record);
    }
    return records;
}

std::vector<DamageEntry> Reader::takeDamage() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<DamageEntry> taken;
    taken.swap(damage_);
    return taken;
}

bool Reader::finished() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ended_;
}

}  // namespace zazid::python
