/*
 * Opens the logs a run asks for, gathers the outcome of each job and puts the manifest in place
 * once, by one of two ways out. A normal end goes through finish, which takes all outcomes from
 * its caller; a signal goes through keepFinished, which has only those that jobDone noted. Both
 * build their lines with lineOf in the order of the jobs, and mutex_ with closed_ decides which of
 * them writes the manifest. The report's lines are not added here: finish only commits it.
 */
#include "tools/rfxdump/run_logs.h"

#include <algorithm>
#include <tuple>

#include "tools/rfxdump/resume.h"

namespace zazid::rfxdump {
namespace {

constexpr const char *kReportOption = "--report";
constexpr const char *kManifestOption = "--manifest";

// A problem with the report or the manifest, named by its option.
std::string LogProblem(const char *option, const std::string &problem) {
    return std::string(option) + ": " + problem;
}

// What the manifest records of a job and its outcome.
ManifestEntry ManifestEntryOf(const Job &job, const FileOutcome &outcome) {
    ManifestEntry entry;
    entry.input = job.input;
    entry.output = job.output;
    entry.outputIsFile = job.output != kStandardStreamName;
    entry.converted = outcome.converted;
    entry.recordsRead = outcome.recordsRead;
    entry.recordsWritten = outcome.records;
    entry.damagedValues = outcome.damagedValues;
    entry.damagedRecords = outcome.damagedRecords;
    // The entry takes the addresses of what the outcome holds, so it must not outlive the outcome;
    // lineOf uses it up within one expression.
    if (outcome.refusal) entry.refusal = &*outcome.refusal;
    if (outcome.codePage) entry.codePage = &*outcome.codePage;
    if (outcome.input) entry.facts = &*outcome.input;
    return entry;
}

}  // namespace

// done_ gets an empty slot for each job at once, so jobDone assigns by index and never resizes.
// Without -d, or with a check only, keepsFinished_ is false and the slots stay empty.
RunLogs::RunLogs(const Options &options, ManifestContext context, const std::vector<Job> &jobs)
    : jobs_(jobs),
      context_(std::move(context)),
      manifestPath_(options.manifestPath.value_or(std::string())),
      keepsFinished_(options.outputDir.has_value() && !options.check),
      done_(jobs.size()) {}

host::Result<std::unique_ptr<RunLogs>> RunLogs::Open(const Options &options,
                                                     ManifestContext context,
                                                     const std::vector<Job> &jobs) {
    std::unique_ptr<RunLogs> logs(new RunLogs(options, std::move(context), jobs));
    // Each row pairs an option with its path and the member that receives the log. The report
    // comes first, so if neither can be made, the report's problem is the one returned.
    const std::tuple<const char *, const std::optional<std::string> *, std::unique_ptr<JsonLinesLog> *>
        wanted[] = {{kReportOption, &options.reportPath, &logs->report_},
                    {kManifestOption, &options.manifestPath, &logs->manifest_}};
    for (const auto &[option, path, log] : wanted) {
        if (!*path) continue;
        OutputRules rules;
        rules.sync = options.sync;
        auto created = JsonLinesLog::Create(**path, rules);
        if (!created) {
            return host::Error{created.error().code, LogProblem(option, created.error().message)};
        }
        *log = std::move(*created);
    }
    return logs;
}

// Takes no lock itself: both callers already hold mutex_, which cannot be locked twice by one
// thread.
std::string RunLogs::lineOf(size_t index, const FileOutcome &outcome) const {
    const Job &job = jobs_[index];
    // An input --resume skipped keeps the line of the run that converted it.
    if (outcome.resumed) return job.earlier->line;
    return ManifestLine(context_, ManifestEntryOf(job, outcome));
}

void RunLogs::jobDone(size_t index, const FileOutcome &outcome) {
    // Read without the lock, since manifest_ is set in Open before anyone else has the object and
    // keepsFinished_ is const.
    if (!manifest_ || !keepsFinished_) return;
    std::lock_guard lock(mutex_);
    done_[index] = outcome;
}

std::optional<std::string> RunLogs::keepFinished() {
    std::lock_guard lock(mutex_);
    if (!manifest_ || !keepsFinished_ || closed_) return std::nullopt;
    // Set before the commit, so that a manifest which fails here is given up and finish does not
    // add its lines a second time.
    closed_ = true;
    size_t finished = 0;
    for (size_t i = 0; i < done_.size(); ++i) {
        // An empty slot is a job that has not ended. With jobs 0 and 2 of three noted, two lines
        // are added and the message says "the 2 of 3 inputs".
        if (!done_[i]) continue;
        manifest_->add(lineOf(i, *done_[i]));
        ++finished;
    }
    if (host::Result<void> kept = manifest_->commit(); !kept) {
        return LogProblem(kManifestOption, kept.error().message);
    }
    return "the manifest " + manifestPath_ + " records the " + std::to_string(finished) + " of " +
           std::to_string(done_.size()) +
           " inputs that finished; to convert the rest, run the same command with --resume";
}

// Holds the lock through the commits, so a keepFinished on another thread waits and then finds
// closed_ set. outcomes needs an element for each job.
bool RunLogs::finish(const std::vector<FileOutcome> &outcomes, Reporter &reporter) {
    std::lock_guard lock(mutex_);
    bool written = true;
    if (manifest_ && !closed_) {
        for (size_t i = 0; i < jobs_.size(); ++i) manifest_->add(lineOf(i, outcomes[i]));
    }
    // This must come before closed_ is set below: the row reads it to leave out a manifest that
    // keepFinished has dealt with. The report is committed either way.
    const std::pair<const char *, JsonLinesLog *> all[] = {
        {kReportOption, report_.get()}, {kManifestOption, closed_ ? nullptr : manifest_.get()}};
    closed_ = true;
    for (const auto &[option, log] : all) {
        if (log == nullptr) continue;
        if (host::Result<void> kept = log->commit(); !kept) {
            // The loop goes on after a failure, so a report that cannot be written does not cost
            // the run its manifest.
            reporter.message(LogProblem(option, kept.error().message));
            written = false;
        }
    }
    return written;
}

}  // namespace zazid::rfxdump
