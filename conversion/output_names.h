// Names of output files and tables, derived from the input file names.
#pragma once

#include <string>
#include <vector>

namespace zazid::rfxdump {

// A safe base name for an input: its file name without directories and
// without its last extension; ASCII letters, digits, '_', '-' and '.' and the
// letters and digits of any other script (UTF-8) kept, every other character
// replaced by one '_' (each byte that is not UTF-8 by one '_'), leading dots
// and dashes dropped (no hidden files, nothing that reads as an option), at
// most kMostStemBytes bytes, cut at a character; "database" when nothing is
// left, "stdin" for "-" (standard input).
std::string SafeStem(const std::string &inputPath);

inline constexpr size_t kMostStemBytes = 100;

// One distinct stem per input, in input order, distinct also in ASCII case
// (SQLite table names and some file systems ignore it): an input keeps its
// own stem unless an earlier input took it; then it gets the first of "-2",
// "-3", ... that no earlier input took and no input has as its own stem.
std::vector<std::string> DistinctStems(const std::vector<std::string> &inputPaths);

}  // namespace zazid::rfxdump
