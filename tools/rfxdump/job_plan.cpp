#include "tools/rfxdump/job_plan.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "tools/rfxdump/file_identity.h"
#include "conversion/output_names.h"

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

// The inputs with each file once, in input order, and where each input
// given went among them.
struct DistinctInputs {
    std::vector<std::string> inputs;
    std::vector<InputStatus> statuses;
    std::vector<size_t> placeOf;  // per input given: its file's place in `inputs`
    std::map<FileIdentity, std::string> byIdentity;  // the input that named each file first
    std::vector<std::string> notices;  // one per input left out
};

DistinctInputs Distinct(const std::vector<std::string> &given) {
    DistinctInputs distinct;
    std::map<FileIdentity, size_t> places;
    for (const std::string &input : given) {
        InputStatus status = StatusOf(input);
        if (status.identity) {
            const auto [first, isNew] = places.emplace(*status.identity, distinct.inputs.size());
            if (!isNew) {
                const std::string &earlier = distinct.inputs[first->second];
                const std::string shown = earlier == kStandardStreamName ? "standard input's file" : "the file " + earlier;
                distinct.notices.push_back(input + (input == earlier ? " is given twice" : " is " + shown) +
                                           ": converted once");
                distinct.placeOf.push_back(first->second);
                continue;
            }
            distinct.byIdentity.emplace(*status.identity, input);
        }
        distinct.placeOf.push_back(distinct.inputs.size());
        distinct.inputs.push_back(input);
        distinct.statuses.push_back(status);
    }
    return distinct;
}

// The output of each of the inputs, each file once, from their stems.
std::vector<std::string> DistinctOutputs(const Options &options, const std::vector<std::string> &stems) {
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

}  // namespace

std::vector<std::string> OutputPaths(const Options &options) {
    const DistinctInputs distinct = Distinct(options.inputs);
    const std::vector<std::string> outputs = DistinctOutputs(options, DistinctStems(distinct.inputs));
    std::vector<std::string> paths;
    for (const size_t place : distinct.placeOf) paths.push_back(outputs[place]);
    return paths;
}

std::vector<Job> PlanJobs(const Options &options, std::vector<std::string> &notices) {
    std::vector<Job> jobs;
    DistinctInputs distinct = Distinct(options.inputs);
    notices = std::move(distinct.notices);
    const std::vector<std::string> stems = DistinctStems(distinct.inputs);
    const std::vector<std::string> outputs = DistinctOutputs(options, stems);
    for (size_t i = 0; i < distinct.inputs.size(); ++i) {
        Job job;
        job.input = distinct.inputs[i];
        job.output = outputs[i];
        job.stem = stems[i];
        if (const std::optional<FileIdentity> identity = IdentityOf(job.output)) {
            if (const auto found = distinct.byIdentity.find(*identity); found != distinct.byIdentity.end()) {
                job.refusal =
                    host::Error{host::ErrorCode::CannotWrite,
                                "the output " + job.output + " is " +
                                    InputNamed(found->second, job.input) + "; not overwriting it"};
            }
        }
        job.bytes = distinct.statuses[i].bytes;
        job.inputIsStream = distinct.statuses[i].stream;
        jobs.push_back(std::move(job));
    }
    return jobs;
}

}  // namespace zazid::rfxdump
