#include "tools/rfxdump/job_plan.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "tools/rfxdump/file_identity.h"
#include "tools/rfxdump/output_names.h"

namespace zazid::rfxdump {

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
        Job job;
        job.input = options.inputs[i];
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
        struct stat status {};
        if (job.input != kStandardStreamName && stat(job.input.c_str(), &status) == 0 &&
            S_ISREG(status.st_mode)) {
            job.bytes = static_cast<uint64_t>(status.st_size);
        }
        jobs.push_back(std::move(job));
    }
    return jobs;
}

}  // namespace zazid::rfxdump
