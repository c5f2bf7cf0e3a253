#include "zazid/host/database.h"

#include "host/batch_collector.h"
#include "host/layout_check.h"
#include "zazid/host/mapped_file.h"
#include "zazid/host/memory_file.h"
#include "host/services.h"

namespace zazid::host {
namespace {

constexpr uint64_t kBytesPerKilobyte = 1024;

// Reads bytes for the layout check through the HostFile the filter will use.
ByteReader ReaderOver(HostFile *file) {
    return [file](uint64_t offset, uint8_t *into, size_t size) -> size_t {
        int32_t status = 0;
        if (file->seek64 != nullptr) {
            status = file->seek64(file, HOST_FILE_SEEK_SET, static_cast<int64_t>(offset));
        } else if (offset <= UINT32_MAX) {
            status = file->seek(file, HOST_FILE_SEEK_SET, static_cast<uint32_t>(offset));
        } else {
            return 0;
        }
        if (status != 0) return 0;
        size_t total = 0;
        while (total < size) {
            uint32_t got = 0;
            const auto wanted = static_cast<uint32_t>(size - total);
            if (file->read(file, into + total, wanted, &got) != 0 || got == 0) break;
            total += got;
        }
        return total;
    };
}


}  // namespace

uint32_t DefaultBufferKilobytes(uint64_t fileSize) {
    const uint64_t kilobytes = (fileSize + kBytesPerKilobyte - 1) / kBytesPerKilobyte;
    if (kilobytes < kSmallestBufferKilobytes) return kSmallestBufferKilobytes;
    // Records are read from the end of their block towards its start, so a
    // window smaller than the file is refilled for almost every record, and
    // the smallest refill is the cheapest.
    if (kilobytes > kLargestDefaultBufferKilobytes) return kSmallestBufferKilobytes;
    return static_cast<uint32_t>(kilobytes);
}

Database::Database(const FilterLibrary &library, std::string name, TextDecoder decoder)
    : library_(library), name_(std::move(name)), decoder_(std::move(decoder)),
      collector_(decoder_) {}

Database::~Database() {
    const FilterEntryPoints &entry = library_.entry();
    if (proc_ != nullptr) entry.freeProc(proc_);
    if (stream_ != nullptr) {
        HostFile *returned = nullptr;
        entry.localDown(stream_, &returned);
    }
}

Result<std::unique_ptr<Database>> Database::Open(const FilterLibrary &library,
                                                 const std::string &path,
                                                 const OpenOptions &options) {
    Result<std::unique_ptr<MappedFile>> mapped = MappedFile::Open(path);
    if (!mapped) return mapped.error().within(path);
    Result<TextDecoder> decoder = TextDecoder::Create(options.encoding);
    if (!decoder) return decoder.error().within(path);
    std::unique_ptr<Database> database(new Database(library, path, std::move(*decoder)));
    database->mappedFile_ = std::move(*mapped);
    database->file_ = database->mappedFile_->hostFile();
    database->bytes_ = database->mappedFile_->bytes();
    const uint64_t size = database->bytes_.size();
    return Start(std::move(database), size, options);
}

Result<std::unique_ptr<Database>> Database::OpenBytes(const FilterLibrary &library,
                                                      std::vector<uint8_t> bytes,
                                                      const std::string &name,
                                                      const OpenOptions &options) {
    Result<TextDecoder> decoder = TextDecoder::Create(options.encoding);
    if (!decoder) return decoder.error().within(name);
    std::unique_ptr<Database> database(new Database(library, name, std::move(*decoder)));
    const uint64_t size = bytes.size();
    database->memoryFile_ = std::make_unique<MemoryFile>(std::move(bytes));
    database->file_ = database->memoryFile_->hostFile();
    database->bytes_ = database->memoryFile_->bytes();
    return Start(std::move(database), size, options);
}

Result<std::unique_ptr<Database>> Database::Start(std::unique_ptr<Database> database,
                                                  uint64_t fileSize,
                                                  const OpenOptions &options) {
    Result<LayoutFacts> layout = CheckLayout(fileSize, ReaderOver(database->file_));
    if (!layout) return layout.error().within(database->name_);
    database->file_->seek(database->file_, HOST_FILE_SEEK_SET, 0);  // as the filter expects it
    database->declaredFieldCount_ = layout->fieldCount;
    if (Result<void> opened = database->openStream(fileSize, options); !opened) {
        return opened.error().within(database->name_);
    }
    return database;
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
        entry.localUp(file_, &stream_, proc_);
    }
    if (stream_ == nullptr) {
        return Error{ErrorCode::FilterOutOfMemory, "the filter could not make its input stream"};
    }
    collector_.bind(entry, proc_);
    const int32_t opened = entry.streamOpen(stream_, nullptr, nullptr, &fileRecord_, proc_);
    if (opened != RFX_OPEN_OK) return refusal(opened);
    entry.streamSection(stream_, proc_);
    return {};
}

Error Database::refusal(int32_t openResult) const {
    if (openResult != RFX_OPEN_TOO_LARGE) {
        return Error{ErrorCode::FilterRefused,
                     "the filter refused to open it (result " + std::to_string(openResult) + ")"};
    }
    std::string detail;
    if (declaredFieldCount_ > kMostFields) {
        detail = "it declares " + std::to_string(declaredFieldCount_) + " fields";
    } else {
        detail = "its chain of data blocks is longer than 99 blocks, loops or runs off the end "
                 "of the file";
    }
    return Error{ErrorCode::TooLargeForFilter,
                 "the filter cannot read it: more than 250 fields or 99 data blocks (" + detail +
                     ")"};
}

bool Database::next(Record &record) {
    if (ended_) return false;
    if (batchBound_) {
        collector_.bind(library_.entry(), proc_);
        batchBound_ = false;
    }
    collector_.beginRecord(record);
    library_.entry().streamRead(stream_, proc_);
    if (collector_.recordComplete()) return true;
    ended_ = true;
    return false;
}

bool Database::nextBatch(RecordBatch &batch, size_t mostRows) {
    if (!batchCollector_) batchCollector_ = std::make_unique<BatchCollector>(decoder_);
    batchCollector_->begin(batch, fields(), mostRows, collector_.recordsRead());
    if (ended_) {
        batchCollector_->end();
        return false;
    }
    if (!batchBound_) {
        batchCollector_->bind(library_.entry(), proc_);
        batchBound_ = true;
    }
    library_.entry().streamRead(stream_, proc_);
    if (!batchCollector_->full()) ended_ = true;
    batchCollector_->end();
    collector_.countRecordsRead(batch.rows);
    return batch.rows > 0;
}

}  // namespace zazid::host
