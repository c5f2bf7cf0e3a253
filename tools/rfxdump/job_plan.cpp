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
    if (input == kStandardStreamName) {
        found.identity = StandardInputIdentity();
        return found;
    }
    if (stat(input.c_str(), &status) != 0) return found;
    found.identity = IdentityOf(status);
    if (S_ISREG(status.st_mode)) found.bytes = static_cast<uint64_t>(status.st_size);
    found.stream = S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode);
    return found;
}

// How a refusal names the input an output would replace.
std::string InputNamed(const std::string &input, const std::string &job) {
    if (input == kStandardStreamName) return "the file on standard input";
    return input == job ? "the input itself" : "the input " + input + " of this run";
}

}  // namespace

std::vector<std::string> OutputPaths(const Options &options) {
    const std::vector<std::string> stems = DistinctStems(options.inputs);
    std::vector<std::string> paths;
    for (const std::string &stem : stems) {
        if (!options.outputDir) {
            paths.push_back(options.output.value_or(std::string(kStandardStreamName)));
            continue;
        }
        paths.push_back(
            (std::filesystem::path(*options.outputDir) / (stem + std::string(OutputExtension(options))))
                .string());
    }
    return paths;
}

std::vector<Job> PlanJobs(const Options &options) {
    std::vector<Job> jobs;
    const std::vector<std::string> stems = DistinctStems(options.inputs);
    const std::vector<std::string> outputs = OutputPaths(options);
    std::vector<InputStatus> statuses;
    std::map<FileIdentity, std::string> inputs;
    for (const std::string &input : options.inputs) {
        statuses.push_back(StatusOf(input));
        if (statuses.back().identity) inputs.emplace(*statuses.back().identity, input);
    }
    for (size_t i = 0; i < options.inputs.size(); ++i) {
        Job job;
        job.input = options.inputs[i];
        job.output = outputs[i];
        job.stem = stems[i];
        if (const std::optional<FileIdentity> identity = IdentityOf(job.output)) {
            if (const auto found = inputs.find(*identity); found != inputs.end()) {
                job.refusal = "the output " + job.output + " is " + InputNamed(found->second, job.input) +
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
