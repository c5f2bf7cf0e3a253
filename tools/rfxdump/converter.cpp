#include "tools/rfxdump/converter.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "zazid/host/database.h"
#include "tools/rfxdump/output_file.h"
#include "tools/rfxdump/record_writer.h"
#include "tools/rfxdump/schema_writer.h"
#include "tools/rfxdump/sqlite_database.h"
#include "tools/rfxdump/value_text.h"

namespace zazid::rfxdump {
namespace {

// Damaged records are listed one by one up to this many per file.
constexpr uint64_t kMostListedRecords = 10;
// The progress line moves on after this many records.
constexpr uint64_t kRecordsPerProgressStep = 4096;

std::string PositionText(uint32_t position) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", position);
    return text;
}

// Where the output goes: a file written under a temporary name, or standard output.
struct Destination {
    std::unique_ptr<OutputFile> file;
    std::FILE *stream = stdout;
};

class FileConversion {
public:
    FileConversion(const host::FilterLibrary &library, const Job &job, const Options &options,
                   Reporter &reporter)
        : library_(library), job_(job), options_(options), reporter_(reporter) {}

    FileOutcome run() {
        if (outputWouldReplaceInput()) return outcome_;
        host::OpenOptions openOptions;
        openOptions.encoding = options_.encoding;
        auto opened = host::Database::Open(library_, job_.input, openOptions);
        if (!opened) {
            reporter_.message(opened.error().message);
            return outcome_;
        }
        host::Database &database = **opened;
        columns_ = UniqueColumnNames(database.fields());
        if (!options_.schema && (job_.database != nullptr || options_.append)) {
            return addTable(database);
        }
        if (!openDestination()) return outcome_;
        const std::optional<std::string> failure =
            options_.schema ? writeSchema(database) : writeRecords(database, makeWriter());
        if (failure) {
            report(*failure);
            return outcome_;
        }
        if (destination_.file) {
            if (std::optional<std::string> problem = destination_.file->commit()) {
                report(*problem);
                return outcome_;
            }
        }
        outcome_.converted = true;
        return outcome_;
    }

private:
    void report(const std::string &text) { reporter_.message(job_.input + ": " + text); }

    bool outputWouldReplaceInput() {
        if (!job_.output) return false;
        std::error_code error;
        if (!std::filesystem::equivalent(job_.input, *job_.output, error)) return false;
        report("the output " + *job_.output + " is the input itself; not overwriting it");
        return true;
    }

    bool openDestination() {
        if (!job_.output) return true;
        auto file = OutputFile::Create(*job_.output);
        if (!file) {
            report(file.error().message);
            return false;
        }
        destination_.file = std::move(*file);
        destination_.stream = destination_.file->stream();
        return true;
    }

    std::optional<std::string> writeSchema(const host::Database &database) {
        const SchemaSource source{job_.input, database.fields(), columns_, database.dateBase(),
                                  tableName(), raw()};
        const std::string text =
            options_.formatGiven ? options_.format->schema(source) : SchemaText(source);
        if (!WriteLine(destination_.stream, text) || std::fflush(destination_.stream) != 0) {
            return "cannot write the output";
        }
        return std::nullopt;
    }

    bool raw() const { return options_.encoding == host::kRawEncoding; }
    std::string tableName() const { return options_.table.value_or(job_.stem); }

    WriterSettings writerSettings() const {
        WriterSettings settings;
        settings.raw = raw();
        settings.nullText = options_.nullText;
        settings.byteOrderMark = options_.byteOrderMark;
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
            auto opened = SqliteDatabase::Append(*job_.output);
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
            destination_.file->closeStream();
            target.path = destination_.file->temporaryPath();
        } else {
            target.stream = destination_.stream;
        }
        return options_.format->makeWriter(target, settings);
    }

    std::optional<std::string> writeRecords(host::Database &database,
                                            host::Result<std::unique_ptr<RecordWriter>> writer) {
        if (!writer) return writer.error().message;
        (*writer)->begin(database.fields(), columns_);
        host::Record record;
        uint64_t sinceProgress = 0;
        while (database.next(record)) {
            if (++sinceProgress == kRecordsPerProgressStep) {
                reporter_.recordsRead(sinceProgress);
                sinceProgress = 0;
            }
            if (record.aborted) {
                noteDamage(record, "its offset lies before the start of the file; left out");
                ++outcome_.skipped;
                continue;
            }
            if (record.misaligned) {
                noteDamage(record, "its values do not match the fields one to one (a long text "
                                   "may be missing); written as read");
            }
            (*writer)->write(record);
            ++outcome_.records;
        }
        reporter_.recordsRead(sinceProgress);
        if (damagedRecords_ > kMostListedRecords) {
            report(std::to_string(damagedRecords_ - kMostListedRecords) +
                   " more damaged records not listed");
        }
        std::optional<std::string> failure = (*writer)->finish();
        for (const std::string &alteration : (*writer)->alterations()) {
            outcome_.altered = true;
            report(alteration);
        }
        return failure;
    }

    void noteDamage(const host::Record &record, const std::string &what) {
        outcome_.damaged = true;
        if (++damagedRecords_ > kMostListedRecords) return;
        report("record " + std::to_string(record.number) + " (position " +
               PositionText(record.position) + "): " + what);
    }

    const host::FilterLibrary &library_;
    const Job &job_;
    const Options &options_;
    Reporter &reporter_;
    Destination destination_;
    std::vector<std::string> columns_;
    FileOutcome outcome_;
    uint64_t damagedRecords_ = 0;
};

}  // namespace

FileOutcome ConvertFile(const host::FilterLibrary &library, const Job &job,
                        const Options &options, Reporter &reporter) {
    FileOutcome outcome = FileConversion(library, job, options, reporter).run();
    reporter.fileDone();
    return outcome;
}

}  // namespace zazid::rfxdump
