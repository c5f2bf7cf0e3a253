#include "python/src/reader.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "python/src/read_error.h"
#include "tools/rfxdump/value_text.h"

namespace zazid::python {
namespace {

// The most rows reserved at the start of a batch (the records the index
// declares, when fewer); a batch grows as it fills.
constexpr uint64_t kMostReservedRows = uint64_t{1} << 22;

// "0x1a2b", or "-0x10" for a position before the start of the file.
std::string HexOffset(int64_t offset) {
    char text[24];
    const uint64_t magnitude =
        offset < 0 ? uint64_t{0} - static_cast<uint64_t>(offset) : static_cast<uint64_t>(offset);
    std::snprintf(text, sizeof text, "%s0x%" PRIx64, offset < 0 ? "-" : "", magnitude);
    return text;
}

}  // namespace

Reader::Reader(const host::FilterLibrary &library, const std::string &path,
               ReaderOptions options)
    : options_(std::move(options)) {
    host::OpenOptions open;
    open.encoding = options_.encoding;
    auto opened = host::Database::Open(library, path, open);
    if (!opened) throw ReadError(opened.error());
    database_ = std::move(*opened);
    columnNames_ = rfxdump::UniqueColumnNames(database_->fields());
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

ReadError Reader::DamageError(const DamageEntry &damage) const {
    std::string where = "record " + std::to_string(damage.record);
    if (damage.field) where += ", column " + columnNames_[*damage.field];
    if (damage.offset) where += ", offset " + HexOffset(*damage.offset);
    return ReadError(path() + ": " + where + ": " + damage.description, damage.reason,
                     damage.offset && *damage.offset >= 0
                         ? std::optional<uint64_t>(static_cast<uint64_t>(*damage.offset))
                         : std::nullopt);
}

bool Reader::nextAccepted(host::Record &record, std::vector<bool> &nulled) {
    while (nextInWindow(record)) {
        std::vector<DamageEntry> damage = DamageOf(record, nulled);
        if (damage.empty()) return true;
        if (options_.onDamage == OnDamage::Error) {
            throw DamageError(damage.front());
        }
        damage_.insert(damage_.end(), damage.begin(), damage.end());
        if (options_.onDamage == OnDamage::Mark) return true;
    }
    return false;
}

size_t Reader::recordsLeft() const {
    // The index's count is exact for a sound file; a batch grows past it if
    // not, and never reserves more than the window can hold.
    const uint64_t inIndex = database_->recordsInIndex();
    const uint64_t passed = options_.rowOffset + recordsTaken_;
    uint64_t left = inIndex > passed ? inIndex - passed : 0;
    if (options_.rowLimit) left = std::min(left, *options_.rowLimit - recordsTaken_);
    return static_cast<size_t>(std::min<uint64_t>(left, kMostReservedRows));
}

ColumnBatch Reader::readColumns(const std::vector<size_t> &selected, size_t rows) {
    std::lock_guard<std::mutex> lock(mutex_);
    ColumnBatch batch(fields(), selected, options_.storedBytes, options_.withLocation);
    batch.reserve(std::min(rows, recordsLeft()));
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
