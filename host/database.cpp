/*
 * Opens a database through the filter's entry points and reads its records one by one, in batches
 * or by number. Both ways of opening first settle where the bytes come from, then share one start
 * that checks the layout, opens the filter's stream and settles the code page, in that order. For
 * a read, the collector is given a destination, the filter is called, and the collector is then
 * asked whether the destination was filled. The record check is kept in step with the position of
 * the reads, and forward reading and reading by number share one end mark.
 */
#include "zazid/host/database.h"

#include "host/batch_collector.h"
#include "host/layout_check.h"
#include "host/record_check.h"
#include "host/row_record.h"
#include "zazid/host/mapped_file.h"
#include "zazid/host/memory_file.h"
#include "host/services.h"
#include "host/text_sampling.h"
#include "format/layout.h"

namespace zazid::host {
namespace {

constexpr uint64_t kBytesPerKilobyte = 1024;

// The decoder the database opens with: raw while the code page is still to
// be found, so that the field names arrive as they are stored.
Result<TextDecoder> OpeningDecoder(const std::string &encoding) {
    if (!AsksForDetection(encoding)) return TextDecoder::Create(encoding);
    // The candidates are asked for here only for their error, so that a request that yields none
    // fails before the file's structure is checked; settleCodePage asks for them again.
    if (Result<std::vector<std::string>> candidates = DetectionCandidates(encoding); !candidates) {
        return candidates.error();
    }
    return TextDecoder::Create(kRawEncoding);
}

}  // namespace

uint32_t DefaultBufferKilobytes(uint64_t fileSize) {
    // Rounded up, so that a last partial kilobyte still counts: 2049 bytes make 3 kilobytes.
    const uint64_t kilobytes = (fileSize + kBytesPerKilobyte - 1) / kBytesPerKilobyte;
    if (kilobytes < kSmallestBufferKilobytes) return kSmallestBufferKilobytes;
    // Records are read from the end of their block towards its start, so a
    // window smaller than the file is refilled for almost every record, and
    // the smallest refill is the cheapest.
    if (kilobytes > kLargestDefaultBufferKilobytes) return kSmallestBufferKilobytes;
    return static_cast<uint32_t>(kilobytes);
}

// The collector is given the member decoder_, not the parameter, whose contents have been moved
// away. settleCodePage later replaces the decoder inside that same member.
Database::Database(const FilterLibrary &library, std::string name, TextDecoder decoder)
    : library_(library), name_(std::move(name)), decoder_(std::move(decoder)),
      collector_(std::make_unique<BatchCollector>(decoder_)) {}

const std::vector<FieldDefinition> &Database::fields() const { return collector_->fields(); }

int32_t Database::dateBase() const { return collector_->dateBase(); }

Database::~Database() {
    const FilterEntryPoints &entry = library_.entry();
    // Either pointer can be null here, because a database whose opening failed partway is
    // destroyed too. Both calls run before the members are destroyed, so the collector and the
    // file still exist while the filter lets go.
    if (proc_ != nullptr) entry.freeProc(proc_);
    if (stream_ != nullptr) {
        // The host file handed back needs no release here: it came from mappedFile_ or
        // memoryFile_, which the database holds itself.
        HostFile *returned = nullptr;
        entry.localDown(stream_, &returned);
    }
}

Result<std::unique_ptr<Database>> Database::Open(const FilterLibrary &library,
                                                 const std::string &path,
                                                 const OpenOptions &options) {
    Result<std::unique_ptr<MappedFile>> mapped = MappedFile::Open(path);
    if (!mapped) return mapped.error().within(path);
    Result<TextDecoder> decoder = OpeningDecoder(options.encoding);
    if (!decoder) return decoder.error().within(path);
    std::unique_ptr<Database> database(new Database(library, path, std::move(*decoder)));
    // The database takes the mapping over before file_ and bytes_ are taken from it, since both
    // must stay good for as long as the database lives.
    database->mappedFile_ = std::move(*mapped);
    database->file_ = database->mappedFile_->hostFile();
    database->bytes_ = database->mappedFile_->bytes();
    return Start(std::move(database), options);
}

Result<std::unique_ptr<Database>> Database::OpenBytes(const FilterLibrary &library,
                                                      std::vector<uint8_t> bytes,
                                                      const std::string &name,
                                                      const OpenOptions &options) {
    Result<TextDecoder> decoder = OpeningDecoder(options.encoding);
    if (!decoder) return decoder.error().within(name);
    std::unique_ptr<Database> database(new Database(library, name, std::move(*decoder)));
    database->memoryFile_ = std::make_unique<MemoryFile>(std::move(bytes));
    database->file_ = database->memoryFile_->hostFile();
    database->bytes_ = database->memoryFile_->bytes();
    return Start(std::move(database), options);
}

Result<std::unique_ptr<Database>> Database::Start(std::unique_ptr<Database> database,
                                                  const OpenOptions &options) {
    // The layout is checked before the filter is given the file, so a damaged structure ends the
    // opening here.
    Result<DatabaseLayout> layout = CheckLayout(database->bytes_);
    if (!layout) return database->refusedAtOpen(layout.error());
    database->layout_ = std::make_unique<DatabaseLayout>(std::move(*layout));
    database->check_ = std::make_unique<RecordCheck>(*database->layout_, database->bytes_);
    if (Result<void> opened = database->openStream(database->bytes_.size(), options); !opened) {
        return database->refusedAtOpen(opened.error());
    }
    // This comes last because the sample includes the field names, which the collector has only
    // once the stream is open.
    if (Result<void> settled = database->settleCodePage(options.encoding); !settled) {
        return settled.error().within(database->name_);
    }
    return database;
}

// A file that changed as it was opened is refused for that, not for what
// the change made of its bytes.
Error Database::refusedAtOpen(const Error &error) const {
    if (std::optional<Error> changed = changedWhileRead()) return *changed;
    return error.within(name_);
}

Result<void> Database::settleCodePage(const std::string &encoding) {
    // A raw decoder alone does not show that raw was asked for, since detection starts with one
    // too; hence the second test.
    if (decoder_.raw() && !AsksForDetection(encoding)) {
        codePage_.encoding = kRawEncoding;
        return {};
    }
    const bool detect = AsksForDetection(encoding);
    const bool candidate = !CodePageDescription(encoding).empty();
    if (!detect && !candidate) {
        // A code page outside the candidates is taken as given.
        codePage_.encoding = encoding;
        return {};
    }
    TextSample sample;
    for (const FieldDefinition &field : fields()) sample.add(field.name);
    SampleRecordTexts(*layout_, bytes_, sample);
    if (!detect) {
        codePage_ = CheckCodePage(sample, encoding);
        // The caller's choice stands whatever the check found; the other results of the check are
        // kept beside it.
        codePage_.encoding = encoding;
        return {};
    }
    Result<std::vector<std::string>> candidates = DetectionCandidates(encoding);
    if (!candidates) return candidates.error();
    codePage_ = ChooseCodePage(sample, *candidates);
    Result<TextDecoder> chosen = TextDecoder::Create(codePage_.encoding);
    if (!chosen) return chosen.error();
    // The new decoder must be in place before the names are decoded again, because until now they
    // were held as the raw decoder gave them.
    decoder_ = std::move(*chosen);
    collector_->decodeNamesAgain();
    return {};
}

Result<void> Database::openStream(uint64_t fileSize, const OpenOptions &options) {
    const FilterEntryPoints &entry = library_.entry();
    proc_ = entry.allocProc();
    if (proc_ == nullptr) {
        return Error{ErrorCode::FilterOutOfMemory, "the filter could not make its instance record"};
    }
    bufferKilobytes_ = options.bufferKilobytes.value_or(DefaultBufferKilobytes(fileSize));
    {
        // The filter takes its buffer size from option 112 while it sets up.
        ScopedThreadBufferOption bufferOption(bufferKilobytes_);
        // localUp has to run inside this block, while bufferOption is alive.
        entry.localUp(file_, &stream_, proc_);
    }
    if (stream_ == nullptr) {
        return Error{ErrorCode::FilterOutOfMemory, "the filter could not make its input stream"};
    }
    // Bound before streamOpen, so that what the filter delivers while it opens the file and reads
    // its section already has a place to go.
    collector_->bind(entry, proc_);
    const int32_t opened = entry.streamOpen(stream_, nullptr, nullptr, &fileRecord_, proc_);
    if (opened != RFX_OPEN_OK) return refusal(opened);
    entry.streamSection(stream_, proc_);
    return {};
}

// The host's check refuses every file the filter is known to refuse, so a
// refusal here means the two disagree about the file.
Error Database::refusal(int32_t openResult) const {
    const ErrorCode code =
        openResult == RFX_OPEN_TOO_LARGE ? ErrorCode::TooLargeForFilter : ErrorCode::FilterRefused;
    return Error{code, "the filter refused to open it (result " + std::to_string(openResult) +
                           "), although the host found its structure sound"};
}

std::optional<Error> Database::changedWhileRead() const {
    // A database opened from bytes in memory has no mapped file, so no change is ever reported for
    // it.
    if (!mappedFile_) return std::nullopt;
    std::optional<Error> changed = mappedFile_->changedSinceOpened();
    if (changed) return changed->within(name_);
    return changed;
}

uint64_t Database::recordsInIndex() const { return layout_->recordCount(); }

size_t Database::dataBlocksInIndex() const { return layout_->dataBlocks.size(); }

bool Database::holdsLongText(size_t index) const {
    return index < layout_->fieldTypes.size() && layout_->fieldTypes[index] == layout::kTypeLongText;
}

// Gives the type byte itself when it is none of the known ones. An index past the last field gives
// nothing, just as a known type does.
std::optional<uint8_t> Database::unknownStoredType(size_t index) const {
    if (index >= layout_->fieldTypes.size()) return std::nullopt;
    const uint8_t type = layout_->fieldTypes[index];
    switch (type) {
        case layout::kTypeNone:
        case layout::kTypeText:
        case layout::kTypeNumber:
        case layout::kTypeDate:
        case layout::kTypeInteger:
        case layout::kTypeLongText:
            return std::nullopt;
        default:
            return type;
    }
}

void Database::beginRecord() { collector_->beginRow(recordRow_); }

bool Database::takeRecord(Record &record) {
    // Asked before end() closes the row. When the filter delivered no whole record, the caller's
    // record is left untouched.
    const bool complete = collector_->full();
    collector_->end();
    if (!complete) return false;
    RecordFromRow(recordRow_, dateBase(), decoder_, record);
    return true;
}

bool Database::next(Record &record) {
    if (ended_) return false;
    beginRecord();
    library_.entry().streamRead(stream_, proc_);
    if (!takeRecord(record)) {
        ended_ = true;
        return false;
    }
    // Called once for each record delivered, since the check keeps its own place in the file.
    check_->next(record);
    return true;
}

bool Database::nextBatch(RecordBatch &batch, size_t mostRows) {
    collector_->begin(batch, mostRows);
    if (ended_) {
        collector_->end();
        return false;
    }
    library_.entry().streamRead(stream_, proc_);
    // A batch that was not filled marks the end. With 40 records left and room for 100, this call
    // gives 40 rows and the next one returns false without calling the filter. With exactly 100
    // left, the end shows only on the next call, which finds no rows.
    if (!collector_->full()) ended_ = true;
    collector_->end();
    checkRows(batch);
    return batch.rows > 0;
}

// Numbers count from 1 across the whole index. With entries of 3, 0 and 4 records, number 5 passes
// the first entry (before becomes 3), skips the empty one and is record 2 of the third. Number 0,
// or one past the last record, returns false without a call to the filter.
bool Database::read(uint64_t number, Record &record) {
    // The entry of the index that holds the record, and its place there.
    uint64_t before = 0;
    for (size_t entry = 0; entry < layout_->dataBlocks.size(); ++entry) {
        const int16_t count = layout_->dataBlocks[entry].recCount;
        if (count <= 0) continue;
        // The first test catches number 0, for which the unsigned subtraction would wrap once
        // before has grown.
        if (number <= before || number - before > static_cast<uint64_t>(count)) {
            before += static_cast<uint64_t>(count);
            continue;
        }
        // Fits in 16 bits, as it is at most count.
        const auto inEntry = static_cast<int16_t>(number - before);
        beginRecord();
        library_.entry().streamReadRecord(
            stream_, RFX_RECORD_POS(static_cast<int16_t>(entry), inEntry), proc_);
        if (!takeRecord(record)) return false;
        // The filter counts records within an entry from 1, the check from 0. A read that failed
        // has already returned, leaving the check's place and ended_ as they were.
        check_->moveTo(entry, inEntry - 1, number);
        check_->next(record);
        // Lets next and nextBatch call the filter again after an earlier read had reached the end.
        ended_ = false;
        return true;
    }
    return false;
}

void Database::decodeTextsOf(std::vector<bool> fields) {
    collector_->decodeTextsOf(std::move(fields));
}

void Database::checkRows(RecordBatch &batch) { check_->nextRows(batch); }

}  // namespace zazid::host
