// The jobs of a run: one per input, each with its output, and the check
// that no output of the run is any input of it.
#pragma once

#include <string>
#include <vector>

#include "tools/rfxdump/converter.h"
#include "tools/rfxdump/options.h"

namespace zazid::rfxdump {

// One job per input, in input order; an input that names a file (device
// and inode) an earlier input named is left out, with a notice saying so.
// A job whose output names the same file as any input of the run carries a
// refusal, so that no job replaces another's input before it is read.
std::vector<Job> PlanJobs(const Options &options, std::vector<std::string> &notices);

}  // namespace zazid::rfxdump
