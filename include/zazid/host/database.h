// Reads a Reflex 2.0 database through the loaded filter: the field
// definitions, then the records one at a time as typed values.
//
//   auto opened = Database::Open(library, "contacts.rfx");
//   if (!opened) { report(opened.error().message); return; }
//   Database &database = **opened;
//   Record record;
//   while (database.next(record)) use(database.fields(), record);
//
// Memory does not grow with the number of records: next() reuses the
// record's storage. The library must outlive every Database made from it.
// One Database is one filter instance; different Databases may be used on
// different threads at the same time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zazid/host/code_page.h"
#include "zazid/host/export.h"
#include "zazid/host/field_definition.h"
#include "zazid/host/filter_library.h"
#include "zazid/host/record_batch.h"
#include "zazid/host/result.h"
#include "zazid/host/text_decoder.h"
#include "zazid/host/value.h"

namespace zazid::host {

class BatchCollector;
class MappedFile;
class MemoryFile;
class RecordCheck;
struct DatabaseLayout;

struct OpenOptions {
    // The database's code page: any name iconv knows, "raw", "auto" (found
    // from the texts among CandidateCodePages()) or a list of candidates to
    // choose among ("CP850,CP852,CP1250").
    std::string encoding = kDefaultEncoding;
    // The filter's read buffer in kilobytes; by default DefaultBufferKilobytes.
    std::optional<uint32_t> bufferKilobytes;
};

inline constexpr uint32_t kSmallestBufferKilobytes = 2;
inline constexpr uint32_t kLargestDefaultBufferKilobytes = 64;

// The buffer a file of this size gets when OpenOptions does not choose one:
// the whole file, rounded up to kilobytes, for files of up to
// kLargestDefaultBufferKilobytes (one refill reads them), and the smallest
// buffer for larger ones. The file is mapped (or held in memory), so a
// refill is a copy from memory, not a system call; a window holding a large
// file whole would save those refills at the price of a second copy of it.
ZAZID_HOST_API uint32_t DefaultBufferKilobytes(uint64_t fileSize);

class ZAZID_HOST_API Database {
public:
    // Opens the database file at path. The error message names the file.
    static Result<std::unique_ptr<Database>> Open(const FilterLibrary &library,
                                                  const std::string &path,
                                                  const OpenOptions &options = {});
    // Opens a database held in memory; `name` stands for it in messages.
    static Result<std::unique_ptr<Database>> OpenBytes(const FilterLibrary &library,
                                                       std::vector<uint8_t> bytes,
                                                       const std::string &name,
                                                       const OpenOptions &options = {});

    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    const std::string &name() const { return name_; }
    const std::vector<FieldDefinition> &fields() const;
    // The Julian day number of date value 0, as the filter declared it.
    int32_t dateBase() const;
    uint32_t bufferKilobytes() const { return bufferKilobytes_; }
    // The file's bytes as the filter reads them (the file is mapped, not
    // copied), for checks of its structure; valid as long as the Database.
    std::span<const uint8_t> bytes() const { return bytes_; }
    uint64_t fileSize() const { return bytes_.size(); }
    // Why the records read so far may not be the file's as it was when it
    // was opened: it was shortened (its lost bytes read as zeros), written
    // or replaced in place since. Nothing for a database opened from bytes.
    // Asked after the last record, it vouches for all of them.
    std::optional<Error> changedWhileRead() const;
    // Records the file's index of data blocks declares; next() hands out
    // every one of them.
    uint64_t recordsInIndex() const;
    // The data blocks of the file's index.
    size_t dataBlocksInIndex() const;
    // Whether field `index` (as in fields()) holds long texts, which the file
    // keeps in blocks of their own, rather than short ones in the record's block.
    bool holdsLongText(size_t index) const;
    // The type code field `index` has in the file when it is one the filter
    // does not know (whose stored word each record steps over and passes as
    // no value); nothing for a known type.
    std::optional<uint8_t> unknownStoredType(size_t index) const;

    // The bytes of the texts decoded so far (the field names when the
    // database opens, then the records' texts) that the encoding does not
    // define; each was decoded as U+FFFD.
    const UndefinedBytes &undefinedBytes() const { return decoder_.undefined(); }
    // The code page the texts are read in: found from a sample of the texts
    // and the field names when the encoding asked for that, else the one
    // given, with `better` naming a candidate that reads them clearly better.
    const CodePageChoice &codePage() const { return codePage_; }

    // Reads the next record into `record`; false when there are no more.
    // The record says where it lies and which of its values are damaged.
    bool next(Record &record);
    // Reads up to mostRows further records (at least one) into `batch`, its
    // storage reused, fewer where their texts reach kMostBatchTextBytes;
    // false when there were no more. Mixes with next(): the
    // records go on from where either left off.
    bool nextBatch(RecordBatch &batch, size_t mostRows);
    // Reads record `number` (counted from 1 as Record::number counts them)
    // straight from its slot, without reading the records before it; next()
    // and nextBatch() then go on with the record after it. False, with
    // nothing read, when the index declares no such record.
    bool read(uint64_t number, Record &record);
    // Which fields' texts nextBatch() decodes from the code page, one flag
    // per field (every field's by default, and a field past the flags'
    // end). The texts of the others are left as the stored bytes, for a
    // caller that does not use them.
    void decodeTextsOf(std::vector<bool> fields);

private:
    Database(const FilterLibrary &library, std::string name, TextDecoder decoder);

    static Result<std::unique_ptr<Database>> Start(std::unique_ptr<Database> database,
                                                   const OpenOptions &options);
    Result<void> openStream(uint64_t fileSize, const OpenOptions &options);
    // Samples the texts and settles the code page, before any record is read.
    Result<void> settleCodePage(const std::string &encoding);
    Error refusal(int32_t openResult) const;
    Error refusedAtOpen(const Error &error) const;
    // The collector ready for one record, read as a batch of one row.
    void beginRecord();
    // That record into `record`; false when the filter handed over none.
    bool takeRecord(Record &record);
    // Fills each row's location and damage, as next() does for a record.
    void checkRows(RecordBatch &batch);

    const FilterLibrary &library_;
    std::string name_;
    TextDecoder decoder_;
    CodePageChoice codePage_;
    std::unique_ptr<BatchCollector> collector_;
    RecordBatch recordRow_;  // the batch of one row next() and read() fill
    std::unique_ptr<MappedFile> mappedFile_;
    std::unique_ptr<MemoryFile> memoryFile_;
    std::unique_ptr<DatabaseLayout> layout_;
    std::unique_ptr<RecordCheck> check_;
    HostFile *file_ = nullptr;
    std::span<const uint8_t> bytes_;
    RfxProc *proc_ = nullptr;
    RfxStream *stream_ = nullptr;
    RfxFileRecord fileRecord_{};
    uint32_t bufferKilobytes_ = 0;
    bool ended_ = false;
};

}  // namespace zazid::host
