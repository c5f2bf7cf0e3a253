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

// The bytes of a row's texts, but those of its nulled values.
uint64_t TextBytesOfRow(const host::RecordBatch &batch, size_t row,
                        const std::vector<bool> &nulled) {
    uint64_t bytes = 0;
    for (size_t field = 0; field < batch.columns.size(); ++field) {
        const host::ColumnValues &column = batch.columns[field];
        if (column.kind != host::FieldKind::Text || column.present[row] == 0) continue;
        if (field < nulled.size() && nulled[field]) continue;
        bytes += column.textAt(row).size();
    }
    return bytes;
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
    if (options_.storedBytes) {
        database_->decodeTextsOf(std::vector<bool>(fields().size(), false));
        auto counter = host::TextDecoder::Create(codePage().encoding);
        if (!counter) throw ReadError(counter.error().within(database_->name()));
        if (!counter->raw()) undefinedCounter_.emplace(std::move(*counter));
    }
}

bool Reader::passOffset() {
    while (passed_ < options_.rowOffset) {
        const uint64_t left = options_.rowOffset - passed_;
        if (!database_->nextBatch(passedOver_, std::min(left, rowsPerBatch()))) {
            ended_ = true;
            return false;
        }
        passed_ += passedOver_.rows;
        countUndefined(passedOver_);
    }
    return true;
}

void Reader::countUndefined(const host::RecordBatch &batch) {
    if (!undefinedCounter_) return;
    const bool asciiKept = undefinedCounter_->keepsAscii();
    for (const host::ColumnValues &column : batch.columns) {
        if (column.kind != host::FieldKind::Text) continue;
        for (size_t row = 0; row < batch.rows; ++row) {
            if (column.present[row] == 0) continue;
            if (asciiKept && (column.textTraits[row] & host::kTextAscii) != 0) continue;
            undefinedCounter_->decode(column.textAt(row), decoded_);
        }
    }
}

uint64_t Reader::rowsPerBatch() const {
    const uint64_t fieldCount = std::max<uint64_t>(fields().size(), 1);
    return std::max(kValuesPerBatch / fieldCount, kFewestRowsPerBatch);
}

uint64_t Reader::windowLeft() const {
    return options_.rowLimit ? *options_.rowLimit - recordsTaken_ : UINT64_MAX;
}

bool Reader::pendingRows(uint64_t mostRows) {
    if (nextRow_ < batch_->rows) return true;
    if (ended_ || !passOffset()) return false;
    mostRows = std::min(mostRows, windowLeft());
    if (mostRows == 0) {
        ended_ = true;
        return false;
    }
    // RecordRows handed out may still view the batch, on another thread.
    if (batchHandedOut_) batch_ = std::make_shared<host::RecordBatch>();
    batchHandedOut_ = false;
    const bool read = database_->nextBatch(*batch_, static_cast<size_t>(mostRows));
    nextRow_ = 0;
    damageCursor_ = 0;
    if (!read) {
        ended_ = true;
        return false;
    }
    recordsTaken_ += batch_->rows;
    countUndefined(*batch_);
    return true;
}

bool Reader::acceptRow(std::vector<bool> &nulled) {
    return accept(DamageOfRow(*batch_, nextRow_++, damageCursor_, nulled));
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
    ColumnBatch out(fields(), selected, options_.withLocation, database_->dateBase());
    out.reserve(std::min(rows, recordsLeft()));
    // Texts as stored end a read with the record that brings them to
    // mostTextBytes, decoded ones with the batch that does, as each always has.
    const bool byRecord = options_.storedBytes && mostTextBytes;
    std::vector<bool> nulled;
    while (out.rows() < rows && roomFor(out) &&
           pendingRows(std::min<uint64_t>(rows - out.rows(), rowsPerBatch()))) {
        const host::RecordBatch &batch = *batch_;
        if (!byRecord && nextRow_ == 0 && IsSound(batch)) {
            out.appendSoundBatch(batch);
            nextRow_ = batch.rows;
            continue;
        }
        const size_t end =
            byRecord ? nextRow_ + 1 : std::min(batch.rows, nextRow_ + (rows - out.rows()));
        while (nextRow_ < end) {
            const size_t row = nextRow_;
            if (acceptRow(nulled)) out.appendRow(batch, row, nulled);
        }
    }
    return out;
}

RecordRows Reader::readRows(size_t rows) {
    std::lock_guard<std::mutex> lock(mutex_);
    uint64_t textBytes = 0;
    RecordRows read = readRowsLocked(rows, textBudget(kMostRecordTextBytes), textBytes);
    refuseIfChanged();
    countOutput(textBytes);
    return read;
}

RecordRows Reader::readRowsLocked(size_t rows, std::optional<uint64_t> mostTextBytes,
                                  uint64_t &textBytes) {
    RecordRows read;
    std::vector<bool> nulled;
    while (read.rows.size() < rows && (!mostTextBytes || textBytes < *mostTextBytes) &&
           pendingRows(std::min<uint64_t>(rows - read.rows.size(), rowsPerBatch()))) {
        if (read.batches.empty() || read.batches.back() != batch_) {
            read.batches.push_back(batch_);
            batchHandedOut_ = true;
        }
        const size_t row = nextRow_;
        if (!acceptRow(nulled)) continue;
        textBytes += TextBytesOfRow(*batch_, row, nulled);
        read.rows.push_back({read.batches.size() - 1, row, nulled});
    }
    return read;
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
    host::UndefinedBytes undefined = database_->undefinedBytes();
    if (undefinedCounter_) {
        undefined.bytes += undefinedCounter_->undefined().bytes;
        undefined.texts += undefinedCounter_->undefined().texts;
    }
    return undefined;
}

}  // namespace zazid::python
