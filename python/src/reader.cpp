#include "python/src/reader.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "python/src/read_error.h"
#include "conversion/location_columns.h"
#include "conversion/value_text.h"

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
// The texts' bytes after which a read of whole records ends, however few
// they are: memory follows their bytes when every record names the same
// long texts.
constexpr uint64_t kMostRecordTextBytes = uint64_t{8} << 20;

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

std::optional<uint64_t> Reader::textBudget(std::optional<uint64_t> mostTextBytes) const {
    if (!options_.mostOutputBytes) return mostTextBytes;
    const uint64_t most = *options_.mostOutputBytes;
    const uint64_t left = most - std::min(most, textBytesOut_) + 1;
    return mostTextBytes ? std::min(*mostTextBytes, left) : left;
}

void Reader::countOutput(uint64_t textBytes) {
    textBytesOut_ += textBytes;
    if (!options_.mostOutputBytes || textBytesOut_ <= *options_.mostOutputBytes) return;
    ended_ = true;
    throw ReadError(
        host::Error{host::ErrorCode::OutputTooLarge, "its texts pass max_output (" +
                                                         std::to_string(*options_.mostOutputBytes) +
                                                         " bytes); reading abandoned"}
            .within(path()));
}

void Reader::refuseIfChanged() const {
    if (std::optional<host::Error> changed = database_->changedWhileRead()) throw ReadError(*changed);
}

ColumnBatch Reader::readColumns(const std::vector<size_t> &selected, size_t rows,
                                std::optional<uint64_t> mostTextBytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    ColumnBatch out = readColumnsLocked(selected, rows, textBudget(mostTextBytes));
    refuseIfChanged();
    countOutput(out.textBytes());
    return out;
}

ColumnBatch Reader::readColumnsLocked(const std::vector<size_t> &selected, size_t rows,
                                      std::optional<uint64_t> mostTextBytes) {
    const auto roomFor = [&mostTextBytes](const ColumnBatch &out) {
        return !mostTextBytes || out.textBytes() < *mostTextBytes;
    };
    ColumnBatch out(fields(), selected, options_.storedBytes, options_.withLocation,
                    database_->dateBase());
    out.reserve(std::min(rows, recordsLeft()));
    std::vector<bool> nulled;
    if (options_.storedBytes) {
        // Record batches hold decoded texts only: the stored bytes come
        // record by record.
        host::Record record;
        while (out.rows() < rows && roomFor(out) && nextAccepted(record, nulled)) {
            out.append(record, nulled);
        }
        return out;
    }
    while (out.rows() < rows && roomFor(out) &&
           nextBatchInWindow(std::min<uint64_t>(rows - out.rows(), rowsPerBatch()))) {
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
    uint64_t textBytes = 0;
    std::vector<host::Record> records =
        readRecordsLocked(rows, textBudget(kMostRecordTextBytes), textBytes);
    refuseIfChanged();
    countOutput(textBytes);
    return records;
}

std::vector<host::Record> Reader::readRecordsLocked(size_t rows,
                                                    std::optional<uint64_t> mostTextBytes,
                                                    uint64_t &textBytes) {
    std::vector<host::Record> records;
    host::Record record;
    std::vector<bool> nulled;
    while (records.size() < rows && (!mostTextBytes || textBytes < *mostTextBytes) &&
           nextAccepted(record, nulled)) {
        for (size_t i = 0; i < nulled.size() && i < record.values.size(); ++i) {
            if (nulled[i]) record.values[i] = host::NullValue{};
        }
        for (const host::Value &value : record.values) {
            if (const auto *text = std::get_if<host::Text>(&value)) {
                textBytes += options_.storedBytes ? text->bytes.size() : text->utf8.size();
            }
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
