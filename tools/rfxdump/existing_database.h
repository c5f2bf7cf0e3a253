// A SQLite output that would replace a database holding tables of its own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/rfxdump/converter.h"
#include "tools/rfxdump/options.h"

namespace zazid::rfxdump {

// With -f sqlite -o FILE (and neither --append nor --overwrite), why the run
// must not replace FILE: it is a SQLite database with tables or views that
// this run does not write, which replacing it would lose. Success when FILE
// is not there, is no SQLite database, or holds only the run's own tables.
host::Result<void> CheckReplacedDatabase(const Options &options, const std::vector<Job> &jobs);

}  // namespace zazid::rfxdump
