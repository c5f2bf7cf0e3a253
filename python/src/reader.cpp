#include "python/src/reader.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "python/src/read_error.h"
#include "tools/rfxdump/location_columns.h"
#include "tools/rfxdump/value_text.h"

namespace zazid::python {
namespace {

// The most rows reserved at the start of a batch (the records the index
// declares, when fewer); a batch grows as it fills.
constexpr uint64_t kMostReservedRows = uint64_t{1} << 22;
// Values per record batch (reused, so this bounds its memory and keeps it in
// the cache):
// the filter's record loop runs once per batch.
constexpr uint64_t kValuesPerBatch = uint64_t{1} << 16;
constexpr uint64_t kFewestRowsPerBatch = 256;

// "0x1A2B" (as rfxdump writes offsets), or "-0x10" for a position before the
// start of the file.
std::string HexOffset(int64_t offset) {
    char text[24];
    const uint64_t magnitude =
        offset < 0 ? uint64_t{0} - static_cast<uint64_t>(offset) : static_cast<uint64_t>(offset);
    std::snprintf(text, sizeof text, "%s0x%" PRIX64, offset < 0 ? "-" : "", magnitude);
    return text;
}

// Whether no row of the batch has a damaged value or was refused by the filter.
bool IsSound(const host::RecordBatch &batch) {
    if (!batch.damaged.empty()) return false;
    return std::none_of(batch.info.begin(), batch.info.begin() + static_cast<std::ptrdiff_t>(batch.rows),
                        [](const host::RowInfo &info) { return info.aborted; });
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
    // The location columns keep their names: a field named like one is renamed.
    rfxdump::ColumnNaming naming;
    naming.raw = options_.encoding == host::kRawEncoding;
    if (options_.withLocation) naming.reserved = rfxdump::LocationColumnNames();
    columnNames_ = rfxdump::UniqueColumnNames(database_->fields(), naming);
}

bool Reader::passOffset() {
    while (passed_ < options_.rowOffset) {
        const uint64_t left = options_.rowOffset - passed_;
        if (!database_->nextBatch(passedOver_, std::min(left, rowsPerBatch()))) {
            ended_ = true;
            return false;
        }
        passed_ += passedOver_.rows;
    }
    return true;
}

uint64_t Reader::rowsPerBatch() const {
    const uint64_t fieldCount = std::max<uint64_t>(fields().size(), 1);
    return std::max(kValuesPerBatch / fieldCount, kFewestRowsPerBatch);
}

uint64_t Reader::windowLeft() const {
    return options_.rowLimit ? *options_.rowLimit - recordsTaken_ : UINT64_MAX;
}

bool Reader::nextInWindow(host::Record &record) {
    if (ended_ || !passOffset()) return false;
    if (windowLeft() == 0 || !database_->next(record)) {
        ended_ = true;
        return false;
    }
    ++recordsTaken_;
    return true;
}

bool Reader::nextBatchInWindow(uint64_t mostRows) {
    if (ended_ || !passOffset()) return false;
    mostRows = std::min(mostRows, windowLeft());
    if (mostRows == 0 || !database_->nextBatch(batch_, static_cast<size_t>(mostRows))) {
        ended_ = true;
        return false;
    }
    recordsTaken_ += batch_.rows;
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

bool Reader::accept(std::vector<DamageEntry> &&damage) {
    if (damage.empty()) return true;
    if (options_.onDamage == OnDamage::Error) throw DamageError(damage.front());
    damage_.insert(damage_.end(), damage.begin(), damage.end());
    return options_.onDamage == OnDamage::Mark;
}

bool Reader::nextAccepted(host::Record &record, std::vector<bool> &nulled) {
    while (nextInWindow(record)) {
        if (accept(DamageOf(record, nulled))) return true;
    }
    return false;
}

size_t Reader::recordsLeft() const {
    // The index's count is exact for a sound file; a batch grows past it if
    // not, and never reserves more than the window can hold.
    const uint64_t inIndex = database_->recordsInIndex();
    const uint64_t passed = options_.rowOffset + recordsTaken_;
    const uint64_t left = inIndex > passed ? inIndex - passed : 0;
    return static_cast<size_t>(std::min({left, windowLeft(), kMostReservedRows}));
}

ColumnBatch Reader::readColumns(const std::vector<size_t> &selected, size_t rows) {
    std::lock_guard<std::mutex> lock(mutex_);
    ColumnBatch out(fields(), selected, options_.storedBytes, options_.withLocation,
                    database_->dateBase());
    out.reserve(std::min(rows, recordsLeft()));
    std::vector<bool> nulled;
    if (options_.storedBytes) {
        // Record batches hold decoded texts only: the stored bytes come
        // record by record.
        host::Record record;
        while (out.rows() < rows && nextAccepted(record, nulled)) out.append(record, nulled);
        return out;
    }
    while (out.rows() < rows && nextBatchInWindow(std::min<uint64_t>(rows - out.rows(),
                                                                       rowsPerBatch()))) {
        if (IsSound(batch_)) {
            out.appendSoundBatch(batch_);
            continue;
        }
        size_t cursor = 0;
        for (size_t row = 0; row < batch_.rows; ++row) {
            if (accept(DamageOfRow(batch_, row, cursor, nulled))) out.appendRow(batch_, row, nulled);
        }
    }
    return out;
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

host::UndefinedBytes Reader::undefinedBytes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return database_->undefinedBytes();
}

}  // namespace zazid::python
