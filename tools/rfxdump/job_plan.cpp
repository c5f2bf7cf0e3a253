#include "tools/rfxdump/job_plan.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "tools/rfxdump/file_identity.h"
#include "tools/rfxdump/output_names.h"

namespace zazid::rfxdump {

namespace {

// What one stat of an input tells the plan: which file it is, how large,
// and whether it is read as a stream.
struct InputStatus {
    std::optional<FileIdentity> identity;
    uint64_t bytes = 0;  // of a regular file
    bool stream = false;  // a FIFO or a character device
};

InputStatus StatusOf(const std::string &input) {
    InputStatus found;
    struct stat status {};
    if (input == kStandardStreamName || stat(input.c_str(), &status) != 0) return found;
    found.identity = IdentityOf(status);
    if (S_ISREG(status.st_mode)) found.bytes = static_cast<uint64_t>(status.st_size);
    found.stream = S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode);
    return found;
}

}  // namespace

std::vector<Job> PlanJobs(const Options &options, std::vector<std::string> &notices) {
    std::vector<Job> jobs;
    std::vector<std::string> distinct;  // the inputs, each file once
    std::vector<InputStatus> statuses;
    std::map<FileIdentity, std::string> inputs;
    for (const std::string &input : options.inputs) {
        InputStatus status = StatusOf(input);
        if (status.identity) {
            const auto [first, isNew] = inputs.emplace(*status.identity, input);
            if (!isNew) {
                notices.push_back(input + (input == first->second ? " is given twice"
                                                                  : " is the file " + first->second) +
                                  ": converted once");
                continue;
            }
        }
        distinct.push_back(input);
        statuses.push_back(status);
    }
    const std::vector<std::string> stems = DistinctStems(distinct);
    for (size_t i = 0; i < distinct.size(); ++i) {
        Job job;
        job.input = distinct[i];
        job.output = options.output.value_or(std::string(kStandardStreamName));
        job.stem = stems[i];
        if (options.outputDir) {
            job.output = (std::filesystem::path(*options.outputDir) /
                          (stems[i] + std::string(OutputExtension(options))))
                             .string();
        }
        if (const std::optional<FileIdentity> identity = IdentityOf(job.output)) {
            if (const auto found = inputs.find(*identity); found != inputs.end()) {
                job.refusal = "the output " + job.output +
                              (found->second == job.input
                                   ? std::string(" is the input itself")
                                   : " is the input " + found->second + " of this run") +
                              "; not overwriting it";
            }
        }
        job.bytes = statuses[i].bytes;
        job.inputIsStream = statuses[i].stream;
        jobs.push_back(std::move(job));
    }
    return jobs;
}

}  // namespace zazid::rfxdump
