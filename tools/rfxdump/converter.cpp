#include "tools/rfxdump/converter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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
constexpr size_t kStreamInputPiece = 64 * 1024;

std::string PositionText(uint32_t position) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", position);
    return text;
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

bool IsStream(const std::string &input) {
    struct stat status {};
    return stat(input.c_str(), &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode));
}

host::Result<std::unique_ptr<host::Database>> OpenInput(const host::FilterLibrary &library,
                                                         const std::string &input,
                                                         const host::OpenOptions &openOptions) {
    const bool standardInput = input == kStandardStreamName;
    if (!standardInput && !IsStream(input)) return host::Database::Open(library, input, openOptions);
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
        if (!intoDatabase && !openOutput()) return outcome_;
        host::OpenOptions openOptions;
        openOptions.encoding = options_.encoding;
        auto opened = OpenInput(library_, job_.input, openOptions);
        if (!opened) {
            reporter_.message(opened.error().message);
            return outcome_;
        }
        host::Database &database = **opened;
        columns_ = UniqueColumnNames(database.fields());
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

private:
    void report(const std::string &text) {
        const std::string input = job_.input == kStandardStreamName ? "standard input" : job_.input;
        reporter_.message(input + ": " + text);
    }

    bool openOutput() {
        OutputRules rules;
        rules.replaceExisting = !options_.outputDir || options_.overwrite;
        rules.sync = options_.sync;
        rules.needsPath = !options_.schema && options_.format->kind == OutputKind::File;
        auto file = OutputFile::Open(job_.output, rules);
        if (!file) {
            report(file.error().message);
            return false;
        }
        output_ = std::move(*file);
        return true;
    }

    std::optional<std::string> writeSchema(const host::Database &database) {
        const SchemaSource source{job_.input, database.fields(), columns_, database.dateBase(),
                                  tableName(), raw()};
        const std::string text =
            options_.formatGiven ? options_.format->schema(source) : SchemaText(source);
        if (!WriteLine(output_->stream(), text)) return std::strerror(errno);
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
            ApplyNulPolicy(options_.nul, record);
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
    std::unique_ptr<OutputFile> output_;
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
