#include "tools/rfxdump/converter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>

#include "zazid/host/database.h"
#include "tools/rfxdump/code_page_report.h"
#include "tools/rfxdump/damage_handling.h"
#include "tools/rfxdump/date_texts.h"
#include "tools/rfxdump/location_columns.h"
#include "tools/rfxdump/output_file.h"
#include "tools/rfxdump/record_writer.h"
#include "tools/rfxdump/row_record.h"
#include "tools/rfxdump/schema_writer.h"
#include "tools/rfxdump/sha256.h"
#include "tools/rfxdump/sql_text.h"
#include "tools/rfxdump/sqlite_database.h"
#include "tools/rfxdump/undefined_bytes.h"
#include "tools/rfxdump/value_text.h"

namespace zazid::rfxdump {
namespace {

// The progress line moves on after this many records.
constexpr uint64_t kRecordsPerProgressStep = 4096;
constexpr size_t kStreamInputPiece = 64 * 1024;
// Records read at a time for the writers that take batch rows: enough to
// run the filter's loop long, few enough that the columns stay in cache.
constexpr size_t kRowsPerBatch = 1024;

InputFacts FactsOf(const host::Database &database, const std::vector<std::string> &columns) {
    InputFacts facts;
    facts.size = database.fileSize();
    facts.sha256 = Sha256Hex(database.bytes());
    for (size_t i = 0; i < database.fields().size(); ++i) {
        facts.fields.emplace_back(columns[i], host::KindName(database.fields()[i].kind));
    }
    facts.recordsInIndex = database.recordsInIndex();
    return facts;
}

// An input that is not a regular file (standard input, a pipe), read
// whole: the filter seeks to and fro.
host::Result<std::vector<uint8_t>> ReadWhole(int descriptor, const std::string &name) {
    std::vector<uint8_t> bytes;
    uint8_t piece[kStreamInputPiece];
    for (;;) {
        const ssize_t got = read(descriptor, piece, sizeof piece);
        if (got == 0) return bytes;
        if (got < 0) {
            if (errno == EINTR) continue;
            return host::Error{"cannot read " + name + ": " + std::string(std::strerror(errno))};
        }
        bytes.insert(bytes.end(), piece, piece + got);
    }
}

host::Result<std::unique_ptr<host::Database>> OpenInput(const host::FilterLibrary &library,
                                                         const Job &job,
                                                         const host::OpenOptions &openOptions) {
    const std::string &input = job.input;
    const bool standardInput = input == kStandardStreamName;
    if (!standardInput && !job.inputIsStream) return host::Database::Open(library, input, openOptions);
    const std::string name = standardInput ? "standard input" : input;
    const int descriptor = standardInput ? STDIN_FILENO : open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return host::Error{"cannot read " + name + ": " + std::strerror(errno)};
    host::Result<std::vector<uint8_t>> bytes = ReadWhole(descriptor, name);
    if (!standardInput) close(descriptor);
    if (!bytes) return bytes.error();
    return host::Database::OpenBytes(library, std::move(*bytes), name, openOptions);
}

class FileConversion {
public:
    FileConversion(const host::FilterLibrary &library, const Job &job, const Options &options,
                   Reporter &reporter)
        : library_(library), job_(job), options_(options), reporter_(reporter) {}

    FileOutcome run() {
        if (job_.refusal) {
            report(*job_.refusal);
            return outcome_;
        }
        // The output first: an existing -d output fails before the input is
        // read, and a signal while a slow input arrives finds the temporary
        // file to remove. Tables for a database that is there already need none.
        const bool intoDatabase = !options_.schema && (job_.database != nullptr || options_.append);
        if (!intoDatabase && !options_.check && !openOutput()) return outcome_;
        host::OpenOptions openOptions;
        openOptions.encoding = EncodingFor(options_.encodings, options_.encoding, job_.input);
        auto opened = OpenInput(library_, job_, openOptions);
        if (!opened) {
            refuse(opened.error());
            return outcome_;
        }
        host::Database &database = **opened;
        noteCodePage(database.codePage());
        undefinedInNames_ = database.undefinedBytes();
        nameColumns(database.fields());
        noteUnknownTypes(database);
        if (options_.manifestPath) outcome_.input = FactsOf(database, columns_);
        if (options_.check) return checkRecords(database);
        noteReservedTableName();
        if (intoDatabase) return addTable(database);
        const std::optional<std::string> failure =
            options_.schema ? writeSchema(database) : writeRecords(database, makeWriter());
        if (failure) {
            report("cannot write " + output_->name() + ": " + *failure);
            return outcome_;
        }
        if (std::optional<std::string> problem = output_->commit()) {
            report(*problem);
            return outcome_;
        }
        outcome_.converted = true;
        return outcome_;
    }

    uint64_t bytesReported() const { return bytesReported_; }

private:
    // The input as messages name it.
    std::string shownInput() const {
        return job_.input == kStandardStreamName ? "standard input" : job_.input;
    }

    // The bytes of the input the records read so far stand for, less what
    // the progress line was told already.
    uint64_t progressBytes(const host::Database &database) {
        const uint64_t expected = database.recordsInIndex();
        if (expected == 0) return 0;
        const uint64_t read = std::min(outcome_.recordsRead, expected);
        const uint64_t standFor = database.fileSize() * read / expected;
        const uint64_t added = standFor - std::min(standFor, bytesReported_);
        bytesReported_ += added;
        return added;
    }

    void report(const std::string &text) { reporter_.message(shownInput() + ": " + text); }

    // The verdict of --check names the refusal on standard output instead.
    void refuse(const host::Error &error) {
        outcome_.refusal = error;
        if (job_.report != nullptr) ReportRefusal(*job_.report, job_.input, error);
        if (!options_.check) reporter_.message(error.message);
    }

    FileOutcome checkRecords(host::Database &database) {
        DamageHandling damage(job_.input, shownInput(), columns_, options_.onDamage, reporter_,
                              job_.report);
        host::Record record;
        while (database.next(record)) {
            ++outcome_.recordsRead;
            if (damage.take(record) == RecordFate::Stop) break;
        }
        noteDamage(damage);
        outcome_.converted = true;
        return outcome_;
    }

    // Once per file, before any record: the code page the texts are read in.
    void noteCodePage(const host::CodePageChoice &choice) {
        outcome_.codePage = choice;
        outcome_.codePageInDoubt = CodePageInDoubt(choice);
        if (std::optional<std::string> message = CodePageMessage(choice, options_.quiet)) report(*message);
    }

    void noteDamage(DamageHandling &damage) {
        damage.finish();
        outcome_.damagedValues = damage.damagedValues();
        outcome_.damagedRecords = damage.damagedRecords();
        outcome_.damaged = outcome_.damagedValues > 0;
    }

    // The bytes of the names and texts written so far that the encoding
    // does not define: each went out as U+FFFD, so the file is reported.
    void noteUndefinedBytes(const host::Database &database) {
        const host::UndefinedBytes &all = database.undefinedBytes();
        const host::UndefinedBytes inValues{
            all.bytes - undefinedInNames_.bytes - undefinedNotWritten_.bytes,
            all.texts - undefinedInNames_.texts - undefinedNotWritten_.texts};
        outcome_.undefinedBytes = all.bytes - undefinedNotWritten_.bytes;
        if (std::optional<std::string> message =
                UndefinedBytesMessage(database.codePage().encoding, undefinedInNames_, inValues)) {
            report(*message);
        }
    }

    bool openOutput() {
        OutputRules rules;
        rules.replaceExisting = !options_.outputDir || options_.overwrite;
        rules.followFinalLink = !options_.outputDir;  // -d names a file of that directory itself
        rules.sync = options_.sync;
        rules.needsPath = !options_.schema && options_.format->kind == OutputKind::File;
        rules.readable = !options_.schema && options_.format->kind == OutputKind::Database;
        auto file = OutputFile::Open(job_.output, rules);
        if (!file) {
            report(file.error().message);
            return false;
        }
        output_ = std::move(*file);
        return true;
    }

    std::optional<std::string> writeSchema(const host::Database &database) {
        std::vector<bool> longText;
        for (size_t i = 0; i < fields_.size(); ++i) longText.push_back(database.holdsLongText(i));
        const SchemaSource source{job_.input,        fields_,
                                  columns_,          database.dateBase(),
                                  tableName(),       raw(),
                                  database.recordsInIndex(), database.dataBlocksInIndex(),
                                  std::move(longText),
                                  database.codePage().detected ? &database.codePage() : nullptr};
        const std::string text =
            options_.formatGiven ? options_.format->schema(source) : SchemaText(source);
        if (!WriteLine(output_->stream(), text)) return std::strerror(errno);
        noteUndefinedBytes(database);
        return std::nullopt;
    }

    // A field of a type the filter does not know goes out without values:
    // said once per file, with the field and its type.
    void noteUnknownTypes(const host::Database &database) {
        for (size_t i = 0; i < database.fields().size(); ++i) {
            if (const std::optional<uint8_t> type = database.unknownStoredType(i)) {
                report("column " + columns_[i] + " has the stored type " + std::to_string(*type) +
                       ", which is not known: its values are not read and go out empty");
            }
        }
    }

    bool raw() const { return options_.encoding == host::kRawEncoding; }

    // The fields and their column names, the location columns last when
    // asked for: a field of the database named like one of those is renamed.
    void nameColumns(const std::vector<host::FieldDefinition> &fields) {
        ColumnNaming naming;
        naming.raw = raw();
        if (options_.withLocation) naming.reserved = LocationColumnNames();
        columns_ = UniqueColumnNames(fields, naming);
        columns_.insert(columns_.end(), naming.reserved.begin(), naming.reserved.end());
        fields_ = options_.withLocation ? WithLocationFields(fields) : fields;
    }
    // The input's table: --table, else the input's stem; in SQLite never a
    // name SQLite keeps for itself.
    std::string tableName() const {
        const std::string wanted = options_.table.value_or(job_.stem);
        return sqliteTables() ? UnreservedSqliteTableName(wanted) : wanted;
    }
    bool sqliteTables() const { return options_.format->kind == OutputKind::Database; }

    void noteReservedTableName() {
        const std::string wanted = options_.table.value_or(job_.stem);
        if (sqliteTables() && tableName() != wanted) {
            report("SQLite keeps the table name \"" + wanted + "\" for itself; written as \"" +
                   tableName() + "\"");
        }
    }

    WriterSettings writerSettings() const {
        WriterSettings settings;
        settings.raw = raw();
        settings.nullText = options_.nullText;
        settings.byteOrderMark = options_.byteOrderMark;
        settings.spreadsheetSafe = options_.spreadsheetSafe;
        settings.header = !options_.noHeader;
        settings.dropExisting = options_.dropExisting;
        return settings;
    }

    // The input as a table of a database that is there already: the run's
    // shared one, or with --append the one at the output path. The table
    // gets a name the database does not hold yet.
    FileOutcome addTable(host::Database &database) {
        std::unique_ptr<SqliteDatabase> own;
        WriterTarget target;
        target.database = job_.database;
        if (target.database == nullptr) {
            auto opened = SqliteDatabase::Append(job_.output);
            if (!opened) {
                report(opened.error().message);
                return outcome_;
            }
            own = std::move(*opened);
            target.database = own.get();
        }
        const std::string wanted = tableName();
        host::Result<std::string> table = target.database->freeTableName(wanted);
        if (!table) {
            report(table.error().message);
            return outcome_;
        }
        if (*table != wanted) {
            report("a table named \"" + wanted + "\" is there already; written as \"" + *table +
                   "\"");
        }
        target.table = *table;
        std::optional<std::string> failure =
            writeRecords(database, options_.format->makeWriter(target, writerSettings()));
        if (!failure && own) failure = own->commit();
        if (failure) {
            report(*failure);
            return outcome_;
        }
        outcome_.converted = true;
        return outcome_;
    }

    host::Result<std::unique_ptr<RecordWriter>> makeWriter() {
        const WriterSettings settings = writerSettings();
        WriterTarget target;
        target.table = tableName();
        if (options_.format->kind == OutputKind::File) {
            output_->closeStream();
            target.path = output_->writerPath();
        } else {
            target.stream = output_->stream();
        }
        return options_.format->makeWriter(target, settings);
    }

    std::optional<std::string> writeRecords(host::Database &database,
                                            host::Result<std::unique_ptr<RecordWriter>> made) {
        if (!made) return made.error().message;
        RecordWriter &writer = **made;
        writer.begin(fields_, columns_);
        DamageHandling damage(job_.input, shownInput(), columns_, options_.onDamage, reporter_,
                              job_.report);
        // A batch decodes its rows ahead of the writer, so with --on-damage
        // stop the rows after the stop would count in the undefined bytes
        // reported as written; that mode goes record by record.
        if (writer.takesRows() && options_.onDamage != OnDamage::Stop) {
            writeRows(database, damage, writer);
        } else {
            writeEachRecord(database, damage, writer);
        }
        reporter_.recordsRead(sinceProgress_, progressBytes(database));
        noteDamage(damage);
        noteUndefinedBytes(database);
        std::optional<std::string> failure = writer.finish();
        for (const std::string &alteration : writer.alterations()) {
            outcome_.altered = true;
            report(alteration);
        }
        return failure;
    }

    // The progress line moves on at every kRecordsPerProgressStep records,
    // however many are counted at a time.
    void countRecordsRead(const host::Database &database, uint64_t count) {
        while (count > 0) {
            const uint64_t step = std::min(count, kRecordsPerProgressStep - sinceProgress_);
            outcome_.recordsRead += step;
            sinceProgress_ += step;
            count -= step;
            if (sinceProgress_ == kRecordsPerProgressStep) {
                reporter_.recordsRead(sinceProgress_, progressBytes(database));
                sinceProgress_ = 0;
            }
        }
    }

    // Writes the record unless --on-damage leaves it out; false when the
    // file's output ends before it.
    bool writeRecord(host::Record &record, DamageHandling &damage, RecordWriter &writer) {
        const RecordFate fate = damage.take(record);
        countUndefinedNotWritten(record, fate);
        if (fate == RecordFate::Stop) return false;
        if (fate == RecordFate::Leave) {
            ++outcome_.skipped;
            return true;
        }
        ApplyNulPolicy(options_.nul, record);
        if (options_.withLocation) AppendLocation(record);
        writer.write(record);
        ++outcome_.records;
        return true;
    }

    // The bytes the code page does not define in the texts of the record
    // that do not go out: all of a record left out or stopped before, the
    // damaged values of one --on-damage mark writes without them. Out of
    // line, so that the batch loop that inlines writeRecord stays as tight
    // for its clean rows.
    [[gnu::noinline]] void countUndefinedNotWritten(const host::Record &record, RecordFate fate) {
        for (const host::UndefinedText &text : record.undefinedTexts) {
            const bool writtenEmpty =
                text.field < record.damage.size() && record.damage[text.field].damaged();
            if (fate == RecordFate::Write && !writtenEmpty) continue;
            undefinedNotWritten_.bytes += text.bytes;
            ++undefinedNotWritten_.texts;
        }
    }

    void writeEachRecord(host::Database &database, DamageHandling &damage, RecordWriter &writer) {
        host::Record record;
        while (database.next(record)) {
            countRecordsRead(database, 1);
            if (!writeRecord(record, damage, writer)) return;
        }
    }

    // The records in batches: the rows go to the writer as they were read,
    // a run of them at a time, unless a row has damaged values or --nul
    // rewrites its texts; such a row goes the way of a record.
    void writeRows(host::Database &database, DamageHandling &damage, RecordWriter &writer) {
        const bool rewritesNuls = options_.nul.action != NulPolicy::Action::Keep;
        const int32_t dateBase = database.dateBase();
        const DateTexts dates(dateBase);
        host::RecordBatch batch;
        host::Record record;
        std::vector<int32_t> location;  // the run's location integers, row after row
        while (database.nextBatch(batch, kRowsPerBatch)) {
            size_t damagedAt = 0;  // the row's first entry in batch.damaged
            for (size_t row = 0; row < batch.rows;) {
                const size_t runEnd = rewritesNuls ? row : CleanRunEnd(batch, row);
                if (runEnd > row) {
                    writeRun(database, writer, BatchRows{batch, row, runEnd, dates, {}, 0}, location);
                    row = runEnd;
                    continue;
                }
                countRecordsRead(database, 1);
                while (damagedAt < batch.damaged.size() && batch.damaged[damagedAt].row < row) {
                    ++damagedAt;
                }
                RowAsRecord(batch, row, damagedAt, dateBase, record);
                if (!writeRecord(record, damage, writer)) {
                    writer.batchDone();
                    return;
                }
                ++row;
            }
            writer.batchDone();
        }
    }

    // The end of the rows from `first` on that have no damaged value.
    static size_t CleanRunEnd(const host::RecordBatch &batch, size_t first) {
        size_t end = first;
        while (end < batch.rows && batch.info[end].damagedValues == 0) ++end;
        return end;
    }

    // Rows that go out as they were read, with their locations when asked.
    void writeRun(const host::Database &database, RecordWriter &writer, BatchRows rows,
                  std::vector<int32_t> &location) {
        countRecordsRead(database, rows.end - rows.first);
        if (options_.withLocation) {
            location.clear();
            for (size_t row = rows.first; row < rows.end; ++row) {
                const host::RowInfo &info = rows.batch.info[row];
                const auto integers = LocationIntegers(info.number, info.blockOffset, info.slotOffset);
                location.insert(location.end(), integers.begin(), integers.end());
            }
            rows.extraIntegers = location;
            rows.extraPerRow = kLocationColumnCount;
        }
        writer.writeRows(rows);
        outcome_.records += rows.end - rows.first;
    }

    const host::FilterLibrary &library_;
    const Job &job_;
    const Options &options_;
    Reporter &reporter_;
    uint64_t bytesReported_ = 0;
    std::unique_ptr<OutputFile> output_;
    std::vector<host::FieldDefinition> fields_;  // with the location columns, if asked for
    std::vector<std::string> columns_;
    FileOutcome outcome_;
    host::UndefinedBytes undefinedInNames_;  // as the database opened
    host::UndefinedBytes undefinedNotWritten_;  // in texts read but not written
    uint64_t sinceProgress_ = 0;  // records read since the progress line last moved
};

}  // namespace

FileOutcome ConvertFile(const host::FilterLibrary &library, const Job &job,
                        const Options &options, Reporter &reporter) {
    reporter.fileStarted(job.input == kStandardStreamName ? "standard input" : job.input);
    FileConversion conversion(library, job, options, reporter);
    FileOutcome outcome = conversion.run();
    reporter.fileDone(job.bytes - std::min(job.bytes, conversion.bytesReported()));
    return outcome;
}

}  // namespace zazid::rfxdump
