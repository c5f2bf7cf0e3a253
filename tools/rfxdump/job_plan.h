// The jobs of a run: one per input, each with its output, and the check
// that no output of the run is any input of it.
#pragma once

#include <string>
#include <vector>

#include "tools/rfxdump/converter.h"
#include "tools/rfxdump/options.h"

namespace zazid::rfxdump {

// The output of each input, in input order: the -o name (standard output
// when none) or the input's name in the -d directory. An input that names
// a file an earlier input named has that input's output.
std::vector<std::string> OutputPaths(const Options &options);

// One job per input, in input order; an input that names a file (device
// and inode) an earlier input named is left out, with a notice saying so.
// A job whose output names the same file as any input of the run, standard
// input's file included, carries a refusal, so that no job replaces
// another's input before it is read.
std::vector<Job> PlanJobs(const Options &options, std::vector<std::string> &notices);

}  // namespace zazid::rfxdump
