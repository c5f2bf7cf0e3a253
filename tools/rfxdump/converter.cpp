#include "tools/rfxdump/converter.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "zazid/host/database.h"
#include "tools/rfxdump/damage_handling.h"
#include "tools/rfxdump/location_columns.h"
#include "tools/rfxdump/output_file.h"
#include "tools/rfxdump/record_writer.h"
#include "tools/rfxdump/schema_writer.h"
#include "tools/rfxdump/sha256.h"
#include "tools/rfxdump/sqlite_database.h"
#include "tools/rfxdump/value_text.h"

namespace zazid::rfxdump {
namespace {

// The progress line moves on after this many records.
constexpr uint64_t kRecordsPerProgressStep = 4096;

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
            refuse(opened.error());
            return outcome_;
        }
        host::Database &database = **opened;
        fields_ = options_.withLocation ? WithLocationFields(database.fields()) : database.fields();
        columns_ = UniqueColumnNames(fields_);
        if (options_.manifestPath) outcome_.input = FactsOf(database, columns_);
        if (options_.check) return checkRecords(database);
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

    // The verdict of --check names the refusal on standard output instead.
    void refuse(const host::Error &error) {
        outcome_.refusal = error;
        if (job_.report != nullptr) ReportRefusal(*job_.report, job_.input, error);
        if (!options_.check) reporter_.message(error.message);
    }

    FileOutcome checkRecords(host::Database &database) {
        DamageHandling damage(job_.input, columns_, options_.onDamage, reporter_, job_.report);
        host::Record record;
        while (database.next(record)) {
            ++outcome_.recordsRead;
            if (damage.take(record) == RecordFate::Stop) break;
        }
        noteDamage(damage);
        outcome_.converted = true;
        return outcome_;
    }

    void noteDamage(DamageHandling &damage) {
        damage.finish();
        outcome_.damagedValues = damage.damagedValues();
        outcome_.damagedRecords = damage.damagedRecords();
        outcome_.damaged = outcome_.damagedValues > 0;
    }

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
        const SchemaSource source{job_.input, fields_, columns_, database.dateBase(),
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
        (*writer)->begin(fields_, columns_);
        DamageHandling damage(job_.input, columns_, options_.onDamage, reporter_, job_.report);
        host::Record record;
        uint64_t sinceProgress = 0;
        while (database.next(record)) {
            ++outcome_.recordsRead;
            if (++sinceProgress == kRecordsPerProgressStep) {
                reporter_.recordsRead(sinceProgress);
                sinceProgress = 0;
            }
            const RecordFate fate = damage.take(record);
            if (fate == RecordFate::Stop) break;
            if (fate == RecordFate::Leave) {
                ++outcome_.skipped;
                continue;
            }
            if (options_.withLocation) AppendLocation(record);
            (*writer)->write(record);
            ++outcome_.records;
        }
        reporter_.recordsRead(sinceProgress);
        noteDamage(damage);
        std::optional<std::string> failure = (*writer)->finish();
        for (const std::string &alteration : (*writer)->alterations()) {
            outcome_.altered = true;
            report(alteration);
        }
        return failure;
    }

    const host::FilterLibrary &library_;
    const Job &job_;
    const Options &options_;
    Reporter &reporter_;
    Destination destination_;
    std::vector<host::FieldDefinition> fields_;  // with the location columns, if asked for
    std::vector<std::string> columns_;
    FileOutcome outcome_;
};

}  // namespace

FileOutcome ConvertFile(const host::FilterLibrary &library, const Job &job,
                        const Options &options, Reporter &reporter) {
    FileOutcome outcome = FileConversion(library, job, options, reporter).run();
    reporter.fileDone();
    return outcome;
}

}  // namespace zazid::rfxdump
