// Converts one database file to one output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zazid/host/code_page.h"
#include "zazid/host/filter_library.h"
#include "conversion/manifest.h"
#include "tools/rfxdump/options.h"
#include "tools/rfxdump/reporter.h"

namespace zazid::rfxdump {

class JsonLinesLog;
class SqliteDatabase;
struct EarlierOutput;

struct Job {
    std::string input;   // "-": standard input
    std::string output;  // "-": standard output
    std::string stem;    // names the SQL table
    uint64_t bytes = 0;  // the input's size, for the progress line (0: unknown)
    bool inputIsStream = false;  // a FIFO or a device, read whole before it is opened
    // Why this job must not run (its output would replace an input).
    std::optional<host::Error> refusal;
    // The database that several inputs' tables go into; when absent, a job
    // of a format that holds tables writes (or with --append, adds to) its
    // own database at `output`.
    SqliteDatabase *database = nullptr;
    JsonLinesLog *report = nullptr;  // --report: every refusal and damaged value
    // --resume: what the earlier run's manifest recorded of this input's
    // output; the job is skipped while its input and output are unchanged.
    const EarlierOutput *earlier = nullptr;
};

struct FileOutcome {
    bool converted = false;  // the output is complete (with --check: every record was read)
    bool resumed = false;    // --resume: converted by the earlier run, and not again
    bool damaged = false;    // some values were damaged
    bool altered = false;    // some values went out changed, as the format could not hold them
    // Bytes of texts that the encoding does not define, written as U+FFFD.
    uint64_t undefinedBytes = 0;
    uint64_t records = 0;    // records written
    uint64_t recordsRead = 0;
    uint64_t skipped = 0;    // records left out
    uint64_t damagedValues = 0;
    uint64_t damagedRecords = 0;
    std::optional<host::CodePageChoice> codePage;  // the texts' code page, once opened
    bool codePageInDoubt = false;  // not certain, or given by name and implausible
    std::optional<host::Error> refusal;  // why the input could not be read
    std::optional<InputFacts> input;     // with --manifest
};

// Converts jobs[index] of the run (the index orders its messages).
FileOutcome ConvertFile(const host::FilterLibrary &library, const Job &job, size_t index,
                        const Options &options, Reporter &reporter);

}  // namespace zazid::rfxdump
