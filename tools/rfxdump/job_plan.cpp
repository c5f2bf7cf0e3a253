#include "tools/rfxdump/job_plan.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <utility>

#include "tools/rfxdump/output_names.h"

namespace zazid::rfxdump {
namespace {

using FileIdentity = std::pair<dev_t, ino_t>;

std::optional<FileIdentity> IdentityOf(const std::string &path) {
    struct stat status {};
    if (path == kStandardStreamName || stat(path.c_str(), &status) != 0) return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino};
}

}  // namespace

std::vector<Job> PlanJobs(const Options &options) {
    std::vector<Job> jobs;
    const std::vector<std::string> stems = DistinctStems(options.inputs);
    std::map<FileIdentity, std::string> inputs;
    for (const std::string &input : options.inputs) {
        if (const std::optional<FileIdentity> identity = IdentityOf(input)) {
            inputs.emplace(*identity, input);
        }
    }
    for (size_t i = 0; i < options.inputs.size(); ++i) {
        Job job{options.inputs[i], options.output.value_or(std::string(kStandardStreamName)),
                stems[i], std::nullopt};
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
        jobs.push_back(std::move(job));
    }
    return jobs;
}

}  // namespace zazid::rfxdump
