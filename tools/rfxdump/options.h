// rfxdump's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "zazid/host/result.h"
#include "zazid/host/text_decoder.h"

namespace zazid::rfxdump {

enum class Format { Csv, Tsv, JsonLines, Sqlite, Pgsql, Xlsx };

struct Options {
    Format format = Format::Csv;
    bool schema = false;                    // field definitions instead of records
    std::optional<std::string> output;      // -o FILE
    std::optional<std::string> outputDir;   // --output-dir DIR
    unsigned jobs = 1;
    std::string encoding = host::kDefaultEncoding;
    std::string nullText;                   // CSV and TSV
    std::optional<std::string> table;       // --table NAME: the SQL table (default: the input's stem)
    bool append = false;                    // --append: add tables to existing SQLite databases
    bool byteOrderMark = false;             // --bom: CSV starts with a UTF-8 byte-order mark
    std::optional<std::string> filterPath;  // --filter PATH
    bool quiet = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> inputs;
};

// Parses argv[1...]. The error says what is wrong with the command line.
host::Result<Options> ParseOptions(const std::vector<std::string> &arguments);

std::string HelpText();

// Whether the format writes a file by its name (it cannot go to a stream).
bool WritesFileByName(Format format);

// The file name extension of an output in this format.
const char *OutputExtension(const Options &options);

}  // namespace zazid::rfxdump
