// rfxdump's command line.
//
// To add an option: a field in Options below, one line in DefineOptions
// (options.cpp) in the group where --help shows it, and, where it rules out
// or needs another option, a check in CheckCombination. --help is made from
// those lines; README's copy of it is compared with it by a test.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "zazid/host/code_page.h"
#include "zazid/host/result.h"
#include "zazid/host/text_decoder.h"
#include "conversion/code_page_report.h"
#include "conversion/damage_handling.h"
#include "conversion/nul_policy.h"
#include "conversion/output_formats.h"

namespace zazid::rfxdump {

// The input name that stands for standard input, and the -o name that
// stands for standard output.
inline constexpr std::string_view kStandardStreamName = "-";

struct Options {
    const OutputFormat *format = &DefaultOutputFormat();
    bool formatGiven = false;               // -f was on the command line
    bool schema = false;                    // field definitions instead of records
    std::optional<std::string> output;      // -o FILE
    std::optional<std::string> outputDir;   // --output-dir DIR
    bool overwrite = false;                 // -d may replace existing files
    bool resume = false;                    // --resume: skip what the manifest records whole
    bool sync = false;                      // fsync each output before it is reported done
    std::optional<uint64_t> maxOutput;      // --max-output SIZE, in bytes
    unsigned jobs = 1;
    std::string encoding = host::kAutoEncoding;  // a code page, "auto", a list or "raw"
    std::optional<std::string> encodingsPath;  // --encodings FILE
    EncodingsByPath encodings;                 // its lines
    std::optional<std::string> nullText;    // --null, CSV and TSV
    NulPolicy nul;                          // --nul
    std::optional<std::string> table;       // --table NAME: the SQL table (default: the input's stem)
    bool append = false;                    // --append: add tables to existing databases
    bool byteOrderMark = false;             // --bom: CSV starts with a UTF-8 byte-order mark
    bool spreadsheetSafe = false;           // --spreadsheet-safe: no text starts a formula
    bool noHeader = false;                  // --no-header: CSV and TSV without the header row
    bool dropExisting = false;              // --drop-existing: -f pgsql drops the table first
    std::optional<std::string> filterPath;  // --filter PATH
    OnDamage onDamage = OnDamage::Mark;     // --on-damage
    std::optional<std::string> reportPath;  // --report FILE
    std::optional<std::string> manifestPath;  // --manifest FILE
    bool withLocation = false;              // --with-location
    bool check = false;                     // --check: read and judge, write nothing
    std::vector<std::string> arguments;     // the command line as given, for the manifest
    bool quiet = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> inputs;
};

// Parses argv[1...]: every mistake, the encoding included, is found here,
// before any file is touched. The error says what is wrong.
host::Result<Options> ParseOptions(const std::vector<std::string> &arguments);

std::string HelpText();

// The file name extension of an output under --output-dir.
std::string_view OutputExtension(const Options &options);

}  // namespace zazid::rfxdump
