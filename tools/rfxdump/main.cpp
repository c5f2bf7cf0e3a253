// rfxdump: converts Reflex 2.0 databases to CSV, TSV, JSON Lines or SQLite
// through the zazid filter.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <thread>
#include <vector>

#include "zazid/host/filter_library.h"
#include "conversion/code_page_report.h"
#include "tools/rfxdump/converter.h"
#include "conversion/counted.h"
#include "tools/rfxdump/existing_database.h"
#include "conversion/manifest.h"
#include "conversion/sha256.h"
#include "tools/rfxdump/options.h"
#include "tools/rfxdump/job_plan.h"
#include "tools/rfxdump/signal_guard.h"
#include "tools/rfxdump/reporter.h"
#include "tools/rfxdump/resume.h"
#include "tools/rfxdump/run_logs.h"
#include "tools/rfxdump/sqlite_output.h"
#include "conversion/utf8_text.h"

namespace zazid::rfxdump {
namespace {

constexpr int kExitSuccess = 0;
// Also returned when no conversion was started because a log, the shared database or the digests
// were not available.
constexpr int kExitSomeFilesFailed = 1;
constexpr int kExitUsage = 2;
// Size of the buffers handed to the filter's getInfo. The last byte is set to NUL before printing,
// so at most 63 characters are shown.
constexpr size_t kInfoAreaSize = 64;

// The exit status of a run that stops on `error` before or beside the
// conversions: 2 for a wrong command line or a filter that cannot be
// loaded, 1 for everything else.
int ExitStatusFor(const host::Error &error) {
    switch (error.code) {
        case host::ErrorCode::Usage:
        case host::ErrorCode::FilterNotLoadable:
        case host::ErrorCode::NotAFilter:
            return kExitUsage;
        default:
            return kExitSomeFilesFailed;
    }
}

void PrintFilterIdentity(const host::FilterLibrary &library) {
    std::printf("filter %s\n", PrintableText(library.path()).c_str());
    const RfxIdentity &identity = library.identity();
    char name[sizeof identity.displayName + 1] = {};
    std::copy(std::begin(identity.displayName), std::end(identity.displayName), name);
    std::printf("  %s, filter id %u, format code %u\n", name, identity.filterId,
                identity.formatCode);
    std::printf("  %s\n", library.versionMarker().c_str());
    char date[kInfoAreaSize] = {};
    char time[kInfoAreaSize] = {};
    if (library.entry().getInfo(date, RFX_INFO_BUILD_DATE) == 1 &&
        library.entry().getInfo(time, RFX_INFO_BUILD_TIME) == 1) {
        date[kInfoAreaSize - 1] = time[kInfoAreaSize - 1] = '\0';
        // The filter reports one fixed date and time as part of its identity,
        // the same in every build: not when anything was built.
        std::printf("  identity date %s %s (the filter's fixed date items, not a build time)\n",
                    date, time);
    }
}

// A name without a directory is a file in the current directory, not a
// library for the dynamic loader to search for.
std::string FilterPath(const Options &options) {
    if (!options.filterPath) return host::FilterLibrary::DefaultPath();
    if (options.filterPath->find('/') == std::string::npos) return "./" + *options.filterPath;
    return *options.filterPath;
}

// Several inputs whose tables go into one SQLite database.
bool IntoOneDatabase(const Options &options) {
    // With --schema no tables are filled, and a single input gets no shared database: its job
    // keeps the database pointer it was planned with.
    return options.format->holdsTables && !options.schema && options.output &&
           options.inputs.size() > 1;
}

// Puts the shared database in place when some table went into it; when
// that fails, no input counts as converted.
void CommitSharedDatabase(SqliteDatabase &database, std::vector<FileOutcome> &outcomes,
                          Reporter &reporter) {
    const bool anyTable = std::any_of(outcomes.begin(), outcomes.end(),
                                      [](const FileOutcome &outcome) { return outcome.converted; });
    if (!anyTable) return;  // a new database is removed unwritten
    if (host::Result<void> committed = database.commit(); !committed) {
        reporter.message(committed.error().message);
        for (FileOutcome &outcome : outcomes) outcome.converted = false;
    }
}

std::vector<FileOutcome> RunJobs(const host::FilterLibrary &library, const std::vector<Job> &jobs,
                                 const Options &options, Reporter &reporter, RunLogs &logs) {
    std::vector<FileOutcome> outcomes(jobs.size());
    std::atomic<size_t> nextJob{0};
    auto work = [&] {
        for (size_t i = nextJob++; i < jobs.size(); i = nextJob++) {
            outcomes[i] = ConvertFile(library, jobs[i], i, options, reporter);
            logs.jobDone(i, outcomes[i]);
        }
    };
    // Outputs on standard output must not interleave, and tables that go
    // into one database are written one after the other.
    const bool shareStandardOutput =
        (!options.output || *options.output == kStandardStreamName) && !options.outputDir;
    const bool shareDatabase = !jobs.empty() && jobs.front().database != nullptr;
    const size_t threads =
        shareStandardOutput || shareDatabase ? 1 : std::min<size_t>(options.jobs, jobs.size());
    std::vector<std::thread> workers;
    for (size_t i = 1; i < threads; ++i) workers.emplace_back(work);
    work();
    for (std::thread &worker : workers) worker.join();
    return outcomes;
}

// The last line of a run: what was converted (with --schema: whose field
// definitions were written), what was damaged, skipped or failed.
std::string Summary(const std::vector<FileOutcome> &outcomes, bool schema) {
    size_t converted = 0;
    size_t resumed = 0;
    uint64_t records = 0;
    uint64_t skipped = 0;
    uint64_t damagedValues = 0;
    for (const FileOutcome &outcome : outcomes) {
        resumed += outcome.resumed ? 1 : 0;
        if (!outcome.converted) continue;  // what a failed file read was not written
        ++converted;
        records += outcome.records;
        skipped += outcome.skipped;
        damagedValues += outcome.damagedValues;
    }
    std::string text = std::to_string(converted) + " of " +
                       Counted(outcomes.size(), "file", "files");
    // The field definitions of a file are no records of it.
    text += schema ? " described" : " converted, " + Counted(records, "record", "records");
    if (damagedValues > 0) text += ", " + Counted(damagedValues, "damaged value", "damaged values");
    if (skipped > 0) {
        text += ", " + Counted(skipped, "damaged record left out", "damaged records left out");
    }
    if (resumed > 0) text += ", " + std::to_string(resumed) + " skipped as converted before (--resume)";
    if (converted + resumed < outcomes.size()) {
        text += ", " + std::to_string(outcomes.size() - converted - resumed) + " failed";
    }
    return text;
}

// --check's line for one input: clean, damaged or refused, and why.
std::string Verdict(const Job &job, const FileOutcome &outcome) {
    if (outcome.refusal) return job.input + ": refused: " + outcome.refusal->messageAfter(job.input);
    if (!outcome.converted) return job.input + ": not read";
    const std::string records = Counted(outcome.recordsRead, "record", "records");
    const std::string codePage = outcome.codePage ? CodePageVerdict(*outcome.codePage) : "";
    if (!outcome.damaged) return job.input + ": clean: " + records + codePage;
    return job.input + ": damaged: " + records + ", " +
           Counted(outcome.damagedValues, "damaged value", "damaged values") + " in " +
           Counted(outcome.damagedRecords, "record", "records") + codePage;
}

// --output-dir DIR, made with its parents when missing. A directory that
// cannot be made is a wrong command line.
host::Result<void> MakeOutputDirectory(const std::string &directory) {
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (!error) return {};
    return host::Error{
        host::ErrorCode::Usage,
        "cannot make the directory " + PrintableText(directory) + ": " + error.message()};
}

// Outputs go to files, not to standard output.
bool ToFiles(const Options &options) {
    return (options.output && *options.output != kStandardStreamName) || options.outputDir;
}

// Converts every job and says how it went; the exit status.
int RunAll(const host::FilterLibrary &library, std::vector<Job> &jobs, const Options &options,
           Reporter &reporter, RunLogs &logs) {
    std::unique_ptr<SqliteDatabase> sharedDatabase;
    if (IntoOneDatabase(options)) {
        auto opened = options.append ? SqliteDatabase::Append(*options.output)
                                     : CreateSqliteDatabase(*options.output, OutputRules{true, options.sync, true});
        if (!opened) {
            reporter.message(opened.error().message);
            return ExitStatusFor(opened.error());
        }
        sharedDatabase = std::move(*opened);
        for (Job &job : jobs) job.database = sharedDatabase.get();
    }
    std::vector<FileOutcome> outcomes = RunJobs(library, jobs, options, reporter, logs);
    if (sharedDatabase) CommitSharedDatabase(*sharedDatabase, outcomes, reporter);
    reporter.finish();
    bool allClean = logs.finish(outcomes, reporter);

    for (const FileOutcome &outcome : outcomes) {
        allClean = allClean && (outcome.converted || outcome.resumed) && !outcome.damaged &&
                   !outcome.altered && outcome.undefinedBytes == 0 && !outcome.codePageInDoubt;
    }
    if (options.check) {
        for (size_t i = 0; i < jobs.size(); ++i) {
            // One line per input whatever its name holds: a verdict
            // cannot be forged by a file named like one.
            std::printf("%s\n", PrintableText(Verdict(jobs[i], outcomes[i])).c_str());
        }
    } else if (!options.quiet && (ToFiles(options) || jobs.size() > 1 || !allClean)) {
        reporter.message(Summary(outcomes, options.schema));
    }
    return allClean ? kExitSuccess : kExitSomeFilesFailed;
}

// The run after the command line and the filter are checked: the jobs, the
// logs and what a signal does, then every conversion; the exit status.
int ConvertInputs(const host::FilterLibrary &library, const Options &options) {
    GuardAgainstSignals();
    const bool showProgress =
        !options.quiet && isatty(STDERR_FILENO) && (ToFiles(options) || !isatty(STDOUT_FILENO));
    std::vector<std::string> notices;
    std::vector<Job> jobs = PlanJobs(options, notices);
    if (host::Result<void> replaceable = CheckReplacedDatabase(options, jobs); !replaceable) {
        std::fprintf(stderr, "rfxdump: %s\n", replaceable.error().message.c_str());
        return ExitStatusFor(replaceable.error());
    }
    uint64_t totalBytes = 0;
    for (const Job &job : jobs) totalBytes += job.bytes;
    Reporter reporter(showProgress, jobs.size(), totalBytes);
    for (const std::string &notice : notices) reporter.message(notice);
    const ManifestContext context{ZAZID_VERSION, library.path(), library.versionMarker(),
                                  options.arguments, !options.check};
    std::optional<EarlierRun> earlierRun;
    if (options.resume) {
        host::Result<EarlierRun> read = EarlierRun::Read(*options.manifestPath, options, context);
        if (!read) {
            reporter.message("--resume: " + read.error().message);
            return ExitStatusFor(read.error());
        }
        earlierRun = std::move(*read);
        for (Job &job : jobs) {
            const EarlierOutput *earlier = earlierRun->find(job.input);
            if (earlier != nullptr && earlier->outputPath == job.output) job.earlier = earlier;
        }
    }
    host::Result<std::unique_ptr<RunLogs>> opened = RunLogs::Open(options, context, jobs);
    if (!opened) {
        reporter.message(opened.error().message);
        return ExitStatusFor(opened.error());
    }
    RunLogs &logs = **opened;
    for (Job &job : jobs) job.report = logs.report();
    OnSignal([&reporter, &logs](int signal) {
        std::string text = "interrupted by " + SignalName(signal) +
                           ": the outputs not yet complete were discarded";
        if (std::optional<std::string> kept = logs.keepFinished()) text += "; " + *kept;
        reporter.interrupted(text);
    });
    const int status = RunAll(library, jobs, options, reporter, logs);
    OnSignal({});
    return status;
}

int Run(const std::vector<std::string> &arguments) {
    host::Result<Options> parsed = ParseOptions(arguments);
    if (!parsed) {
        std::fprintf(stderr, "rfxdump: %s\n", PrintableText(parsed.error().message).c_str());
        return ExitStatusFor(parsed.error());
    }
    const Options &options = *parsed;
    if (options.help) {
        std::fputs(HelpText().c_str(), stdout);
        return kExitSuccess;
    }
    if (options.version) std::printf("rfxdump %s\n", ZAZID_VERSION);
    host::Result<std::unique_ptr<host::FilterLibrary>> loaded =
        host::FilterLibrary::Load(FilterPath(options));
    if (!loaded) {
        if (options.version) {
            std::printf("filter not loaded: %s\n", PrintableText(loaded.error().message).c_str());
            return kExitSuccess;
        }
        std::fprintf(stderr, "rfxdump: %s\n(give the filter with --filter PATH or ZAZID_FILTER)\n",
                     PrintableText(loaded.error().message).c_str());
        return ExitStatusFor(loaded.error());
    }
    const std::unique_ptr<host::FilterLibrary> library = std::move(*loaded);
    if (options.version) {
        PrintFilterIdentity(*library);
        return kExitSuccess;
    }
    if (options.outputDir) {
        if (host::Result<void> made = MakeOutputDirectory(*options.outputDir); !made) {
            std::fprintf(stderr, "rfxdump: %s\n", made.error().message.c_str());
            return ExitStatusFor(made.error());
        }
    }
    if (options.manifestPath) {
        // A manifest without its digests would not vouch for anything:
        // refused before any file is touched.
        if (host::Result<void> available = Sha256Available(); !available) {
            std::fprintf(stderr, "rfxdump: --manifest needs SHA-256 digests: %s\n",
                         available.error().message.c_str());
            return ExitStatusFor(available.error());
        }
    }
    return ConvertInputs(*library, options);
}

}  // namespace
}  // namespace zazid::rfxdump

int main(int argc, char **argv) {
    // The program's own name is left out, so the arguments recorded in the manifest are just those
    // that followed it.
    return zazid::rfxdump::Run(std::vector<std::string>(argv + 1, argv + argc));
}
