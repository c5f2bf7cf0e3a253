// The report and the manifest of a run (--report, --manifest): opened before
// the first input and put in place at the end, as every output is. With -d,
// a run ended by a signal still puts in place the manifest of the inputs it
// finished, whose outputs stay, so that --resume can go on from it.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/rfxdump/converter.h"
#include "tools/rfxdump/json_lines_log.h"
#include "conversion/manifest.h"
#include "tools/rfxdump/options.h"

namespace zazid::rfxdump {

class RunLogs {
public:
    // The logs that the options ask for; the problem, named by its option,
    // when one cannot be made. The jobs must outlive the logs.
    static host::Result<std::unique_ptr<RunLogs>> Open(const Options &options,
                                                       ManifestContext context,
                                                       const std::vector<Job> &jobs);

    JsonLinesLog *report() const { return report_.get(); }

    // Notes that jobs[index] ended so, for keepFinished.
    void jobDone(size_t index, const FileOutcome &outcome);

    // On a signal: with -d, the manifest of the jobs done so far is put in
    // place; what to tell the user of it, or nothing.
    std::optional<std::string> keepFinished();

    // Writes the manifest's lines and puts both logs in place; false when one
    // could not be written (each problem told to the reporter).
    bool finish(const std::vector<FileOutcome> &outcomes, Reporter &reporter);

private:
    RunLogs(const Options &options, ManifestContext context, const std::vector<Job> &jobs);

    std::string lineOf(size_t index, const FileOutcome &outcome) const;

    std::mutex mutex_;
    const std::vector<Job> &jobs_;
    const ManifestContext context_;
    const std::string manifestPath_;
    const bool keepsFinished_;  // -d: the outputs of finished jobs stay after a signal
    std::unique_ptr<JsonLinesLog> report_;
    std::unique_ptr<JsonLinesLog> manifest_;
    std::vector<std::optional<FileOutcome>> done_;  // by job
    bool closed_ = false;  // the manifest was put in place (or given up)
};

}  // namespace zazid::rfxdump
