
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
#include "conversion/changed_rows.h"
#include "conversion/code_page_report.h"
#include "conversion/damage_handling.h"
#include "conversion/date_texts.h"
#include "conversion/location_columns.h"
#include "tools/rfxdump/json_lines_log.h"
#include "tools/rfxdump/output_file.h"
#include "tools/rfxdump/record_census.h"
#include "conversion/record_writer.h"
#include "tools/rfxdump/resume.h"
#include "conversion/row_entries.h"
#include "conversion/schema_writer.h"
#include "conversion/sha256.h"
#include "conversion/sql_text.h"
#include "conversion/sqlite_database.h"
#include "tools/rfxdump/stream_input.h"
#include "tools/rfxdump/undefined_bytes.h"
#include "conversion/value_text.h"

namespace zazid::rfxdump {
namespace {

// The progress line moves on after this many records.
constexpr uint64_t kRecordsPerProgressStep = 4096;
// Records read at a time: enough to run the filter's loop long, few enough
// that the columns stay in cache.
constexpr size_t kRowsPerBatch = 1024;
// With --max-output, the output's size is looked at after this many bytes
// of texts read at the most.
constexpr uint64_t kTextBytesBetweenSizeChecks = uint64_t{1} << 20;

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

host::Result<std::unique_ptr<host::Database>> OpenInput(const host::FilterLibrary &library,
                                                         const Job &job,
                                                         const host::OpenOptions &openOptions) {
    const std::string &input = job.input;
    const bool standardInput = input == kStandardStreamName;
    if (!standardInput && !job.inputIsStream) return host::Database::Open(library, input, openOptions);
    const std::string name = standardInput ? "standard input" : input;
    const int descriptor = standardInput ? STDIN_FILENO : open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return host::Error{host::ErrorCode::NotReadable,
                           "cannot read " + name + ": " + std::strerror(errno)};
    }
    host::Result<std::vector<uint8_t>> bytes = ReadStream(descriptor, name);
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
            report(job_.refusal->message);
            return outcome_;
        }
        if (job_.earlier != nullptr && StillWhole(*job_.earlier, job_.input)) {
            outcome_.resumed = true;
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
        const host::Result<void> written =
            options_.schema ? writeSchema(database) : writeRecords(database, makeWriter(database));
        if (!written) {
            if (!outcome_.refusal) {
                report("cannot write " + output_->name() + ": " + written.error().message);
            }
            return outcome_;
        }
        if (options_.schema && !readUnchanged(database)) return outcome_;
        if (host::Result<void> committed = output_->commit(); !committed) {
            report(committed.error().message);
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
        // The records stand for the bytes less the share of the writer's last phase.
        const auto forRecords =
            static_cast<uint64_t>(static_cast<double>(database.fileSize()) * recordsShare_);
        const uint64_t standFor = forRecords * read / expected;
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
        host::RecordBatch batch;
        while (database.nextBatch(batch, rowsPerBatch())) {
            for (size_t row = 0; row < batch.rows; ++row) {
                ++outcome_.recordsRead;
                if (damage.take(batch, row, DamagedValuesOf(batch, row)) == RecordFate::Stop) {
                    return checked(database, damage);
                }
            }
        }
        return checked(database, damage);
    }

    FileOutcome checked(const host::Database &database, DamageHandling &damage) {
        noteDamage(damage);
        if (!readUnchanged(database)) return outcome_;
        outcome_.converted = true;
        return outcome_;
    }

    // A batch decodes its rows ahead of the writer, so with --on-damage
    // stop the rows after the stop would count in the undefined bytes
    // reported as written: that mode reads a row at a time.
    size_t rowsPerBatch() const { return options_.onDamage == OnDamage::Stop ? 1 : kRowsPerBatch; }

    static std::span<const host::DamagedValue> DamagedValuesOf(const host::RecordBatch &batch,
                                                               size_t row) {
        if (batch.info[row].damagedValues == 0) return {};
        return EntriesOfRow(batch.damaged, row);
    }

    // Whether the records read are those of one version of the input: its
    // size and times are what they were when it was opened, and with
    // --manifest the digest of its bytes too (so the manifest's digest is of
    // the bytes read). If not, the input is refused as changed while read
    // and the manifest vouches for no digest of it.
    bool readUnchanged(const host::Database &database) {
        std::optional<host::Error> changed = database.changedWhileRead();
        if (!changed && outcome_.input && outcome_.input->sha256 &&
            Sha256Hex(database.bytes()) != outcome_.input->sha256) {
            changed = host::Error{host::ErrorCode::ChangedWhileRead,
                                  "changed while it was read: its bytes differ from when "
                                  "reading began"}
                          .within(database.name());
        }
        if (!changed) return true;
        if (outcome_.input) outcome_.input->sha256.reset();
        refuse(*changed);
        return false;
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

    host::Result<void> writeSchema(const host::Database &database) {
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
        if (!WriteLine(output_->stream(), text)) {
            return host::Error{host::ErrorCode::CannotWrite, std::strerror(errno)};
        }
        noteUndefinedBytes(database);
        return {};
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
        host::Result<void> written =
            writeRecords(database, options_.format->makeWriter(target, writerSettings()));
        if (written && own) written = own->commit();
        if (!written) {
            if (!outcome_.refusal) report(written.error().message);
            return outcome_;
        }
        outcome_.converted = true;
        return outcome_;
    }

    host::Result<std::unique_ptr<RecordWriter>> makeWriter(const host::Database &database) {
        const WriterSettings settings = writerSettings();
        WriterTarget target;
        target.table = tableName();
        if (options_.format->countsAhead) target.document = documentFacts(database);
        if (options_.format->kind == OutputKind::File) {
            output_->closeStream();
            target.path = output_->writerPath();
        } else {
            target.stream = output_->stream();
        }
        return options_.format->makeWriter(target, settings);
    }

    // The input's name and code page, and what its records hold, counted
    // in a pass of their own over the same bytes, beside the conversion.
    // Whether a value is damaged depends on where its bytes lie, not on
    // their code page: the pass reads the texts as stored, which spares it
    // their decoding.
    DocumentFacts documentFacts(const host::Database &database) const {
        host::OpenOptions openOptions;
        openOptions.encoding = host::kRawEncoding;
        DatabaseOpener open;
        if (job_.input == kStandardStreamName || job_.inputIsStream) {
            const std::span<const uint8_t> held = database.bytes();
            open = [&library = library_, openOptions, name = database.name(),
                    bytes = std::vector<uint8_t>(held.begin(), held.end())]() mutable {
                return host::Database::OpenBytes(library, std::move(bytes), name, openOptions);
            };
        } else {
            open = [&library = library_, openOptions, path = job_.input] {
                return host::Database::Open(library, path, openOptions);
            };
        }
        DocumentFacts facts;
        facts.census = StartCountingRecords(std::move(open), options_.onDamage);
        facts.title = job_.input == kStandardStreamName
                          ? shownInput()
                          : std::filesystem::path(job_.input).filename().string();
        facts.table = tableName();
        facts.encoding = database.codePage().encoding;
        facts.encodingCertain = database.codePage().certain;
        return facts;
    }

    host::Result<void> writeRecords(host::Database &database,
                                    host::Result<std::unique_ptr<RecordWriter>> made) {
        if (!made) return made.error();
        RecordWriter &writer = **made;
        const FinishPhase lastPhase = writer.finishPhase();
        recordsShare_ = 1 - std::clamp(lastPhase.share, 0.0, 1.0);
        writer.begin(fields_, columns_);
        DamageHandling damage(job_.input, shownInput(), columns_, options_.onDamage, reporter_,
                              job_.report);
        writeRows(database, damage, writer);
        reporter_.recordsRead(sinceProgress_, progressBytes(database));
        noteDamage(damage);
        noteUndefinedBytes(database);
        // Before the writer finishes, so that a changed input's table is
        // rolled back, not committed into a database other inputs share;
        // the refusal is reported already.
        if (!readUnchanged(database)) return *outcome_.refusal;
        if (lastPhase.what != nullptr) reporter_.filePhase(lastPhase.what);
        host::Result<void> finished = writer.finish();
        if (finished && !withinMaxOutput()) finished = pastMaxOutput();
        for (const std::string &alteration : writer.alterations()) {
            outcome_.altered = true;
            report(alteration);
        }
        return finished;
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

    // Writes the row, changed, unless --on-damage leaves it out; false when
    // the file's output ends before it. Out of line, so that the batch loop
    // stays as tight for its runs of rows that go out as read.
    [[gnu::noinline]] bool writeChangedRow(const host::RecordBatch &batch, size_t row,
                                           DamageHandling &damage, RecordWriter &writer,
                                           ChangedRows &changed, const DateTexts &dates,
                                           std::vector<int32_t> &location) {
        const std::span<const host::DamagedValue> damaged = DamagedValuesOf(batch, row);
        const RecordFate fate = damage.take(batch, row, damaged);
        countUndefinedNotWritten(batch, row, damaged, fate);
        if (fate == RecordFate::Stop) return false;
        if (fate == RecordFate::Leave) {
            ++outcome_.skipped;
            return true;
        }
        writeLocated(writer, changed.add(batch, row, damaged, options_.nul, dates), location);
        return true;
    }

    // The bytes the code page does not define in the texts of the row that
    // do not go out: all of a row left out or stopped before, the damaged
    // values of one --on-damage mark writes without them.
    void countUndefinedNotWritten(const host::RecordBatch &batch, size_t row,
                                  std::span<const host::DamagedValue> damaged, RecordFate fate) {
        for (const host::UndefinedRowText &text : EntriesOfRow(batch.undefinedTexts, row)) {
            const bool writtenEmpty =
                std::any_of(damaged.begin(), damaged.end(), [&](const host::DamagedValue &value) {
                    return value.field == text.field && value.damage.damaged();
                });
            if (fate == RecordFate::Write && !writtenEmpty) continue;
            undefinedNotWritten_.bytes += text.bytes;
            ++undefinedNotWritten_.texts;
        }
    }

    // Whether the output is still within --max-output; once it is not, the
    // records that follow are not read and the output is abandoned.
    bool withinMaxOutput() {
        if (!options_.maxOutput || !output_ || pastMaxOutput_) return !pastMaxOutput_;
        const std::optional<uint64_t> bytes = output_->bytesSoFar();
        pastMaxOutput_ = bytes && *bytes > *options_.maxOutput;
        return !pastMaxOutput_;
    }

    host::Error pastMaxOutput() const {
        return host::Error{host::ErrorCode::OutputTooLarge,
                           "it would grow past --max-output (" +
                               std::to_string(*options_.maxOutput) +
                               " bytes): abandoned and removed"};
    }

    // The records in batches: the rows go to the writer as they were read,
    // a run of them at a time, unless a row has damaged values or --nul
    // rewrites its texts; such a row goes out changed (ChangedRows).
    void writeRows(host::Database &database, DamageHandling &damage, RecordWriter &writer) {
        const bool rewritesNuls = options_.nul.action != NulPolicy::Action::Keep;
        const DateTexts dates(database.dateBase());
        host::RecordBatch batch;
        ChangedRows changed;
        std::vector<int32_t> location;  // the run's location integers, row after row
        while (database.nextBatch(batch, rowsPerBatch())) {
            changed.clear();
            for (size_t row = 0; row < batch.rows;) {
                const size_t runEnd = rewritesNuls ? row : CleanRunEnd(batch, row);
                if (runEnd > row) {
                    writeRun(database, writer, BatchRows{batch, row, runEnd, dates, {}, 0}, location);
                    row = runEnd;
                    continue;
                }
                countRecordsRead(database, 1);
                if (!writeChangedRow(batch, row, damage, writer, changed, dates, location)) {
                    writer.batchDone();
                    return;
                }
                ++row;
            }
            writer.batchDone();
            if (sizeCheckDue(batch) && !withinMaxOutput()) return;
        }
    }

    // Whether the output's size is to be looked at after this batch: after
    // every kRowsPerBatch rows or kTextBytesBetweenSizeChecks bytes of
    // texts, so that neither batches of one row (--on-damage stop) nor a
    // run of huge records pass --max-output by much.
    bool sizeCheckDue(const host::RecordBatch &batch) {
        rowsSinceSizeCheck_ += batch.rows;
        for (const host::ColumnValues &column : batch.columns)
            textBytesSinceSizeCheck_ += column.text.size();
        if (rowsSinceSizeCheck_ < kRowsPerBatch &&
            textBytesSinceSizeCheck_ < kTextBytesBetweenSizeChecks) {
            return false;
        }
        rowsSinceSizeCheck_ = 0;
        textBytesSinceSizeCheck_ = 0;
        return true;
    }

    // The end of the rows from `first` on that have no damaged value.
    static size_t CleanRunEnd(const host::RecordBatch &batch, size_t first) {
        size_t end = first;
        while (end < batch.rows && batch.info[end].damagedValues == 0) ++end;
        return end;
    }

    // Rows that go out as they were read.
    void writeRun(const host::Database &database, RecordWriter &writer, const BatchRows &rows,
                  std::vector<int32_t> &location) {
        countRecordsRead(database, rows.end - rows.first);
        writeLocated(writer, rows, location);
    }

    // Rows to the writer, with their locations when asked.
    void writeLocated(RecordWriter &writer, BatchRows rows, std::vector<int32_t> &location) {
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
    double recordsShare_ = 1;  // of the input's bytes: the rest is the writer's last phase
    std::unique_ptr<OutputFile> output_;
    std::vector<host::FieldDefinition> fields_;  // with the location columns, if asked for
    std::vector<std::string> columns_;
    FileOutcome outcome_;
    host::UndefinedBytes undefinedInNames_;  // as the database opened
    host::UndefinedBytes undefinedNotWritten_;  // in texts read but not written
    uint64_t sinceProgress_ = 0;  // records read since the progress line last moved
    uint64_t rowsSinceSizeCheck_ = 0;       // of --max-output
    uint64_t textBytesSinceSizeCheck_ = 0;  // of --max-output
    bool pastMaxOutput_ = false;
};

}  // namespace

FileOutcome ConvertFile(const host::FilterLibrary &library, const Job &job, size_t index,
                        const Options &options, Reporter &reporter) {
    reporter.fileStarted(index, job.input == kStandardStreamName ? "standard input" : job.input);
    FileConversion conversion(library, job, options, reporter);
    FileOutcome outcome = conversion.run();
    reporter.fileDone(job.bytes - std::min(job.bytes, conversion.bytesReported()));
    return outcome;
}

}  // namespace zazid::rfxdump
