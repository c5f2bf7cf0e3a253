// Converts one database file to one output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "zazid/host/filter_library.h"
#include "tools/rfxdump/options.h"
#include "tools/rfxdump/reporter.h"

namespace zazid::rfxdump {

class SqliteDatabase;

struct Job {
    std::string input;   // "-": standard input
    std::string output;  // "-": standard output
    std::string stem;    // names the SQL table
    // Why this job must not run (its output would replace an input).
    std::optional<std::string> refusal;
    // The database that several inputs' tables go into; when absent, a job
    // of a format that holds tables writes (or with --append, adds to) its
    // own database at `output`.
    SqliteDatabase *database = nullptr;
};

struct FileOutcome {
    bool converted = false;  // the output is complete
    bool damaged = false;    // some records were left out or did not match the fields
    bool altered = false;    // some values went out changed, as the format could not hold them
    uint64_t records = 0;    // records written
    uint64_t skipped = 0;    // records left out
};

FileOutcome ConvertFile(const host::FilterLibrary &library, const Job &job,
                        const Options &options, Reporter &reporter);

}  // namespace zazid::rfxdump
