#include "tools/rfxdump/options.h"

#include <charconv>
#include <map>

namespace zazid::rfxdump {
namespace {

using host::Error;
using host::Result;

constexpr unsigned kMostJobs = 256;

std::optional<Format> FormatNamed(const std::string &name) {
    static const std::map<std::string, Format> kFormats = {
        {"csv", Format::Csv},         {"tsv", Format::Tsv},       {"jsonl", Format::JsonLines},
        {"json", Format::JsonLines},  {"sqlite", Format::Sqlite}, {"sqlite3", Format::Sqlite},
    };
    const auto found = kFormats.find(name);
    if (found == kFormats.end()) return std::nullopt;
    return found->second;
}

std::optional<unsigned> JobCount(const std::string &text) {
    unsigned value = 0;
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || value == 0 || value > kMostJobs) return std::nullopt;
    return value;
}

// Applies an option that takes a value; the error when the value is wrong.
std::optional<std::string> ApplyValue(Options &options, const std::string &name,
                                      const std::string &value) {
    if (name == "--format") {
        const std::optional<Format> format = FormatNamed(value);
        if (!format) return "unknown format \"" + value + "\" (csv, tsv, jsonl or sqlite)";
        options.format = *format;
    } else if (name == "--output") {
        options.output = value;
    } else if (name == "--output-dir") {
        options.outputDir = value;
    } else if (name == "--jobs") {
        const std::optional<unsigned> jobs = JobCount(value);
        if (!jobs) return "--jobs needs a whole number from 1 to " + std::to_string(kMostJobs);
        options.jobs = *jobs;
    } else if (name == "--encoding") {
        options.encoding = value;
    } else if (name == "--null") {
        options.nullText = value;
    } else if (name == "--filter") {
        options.filterPath = value;
    }
    return std::nullopt;
}

const std::map<std::string, std::string> &ShortNames() {
    static const std::map<std::string, std::string> kShort = {
        {"-f", "--format"}, {"-o", "--output"}, {"-d", "--output-dir"}, {"-j", "--jobs"},
        {"-e", "--encoding"}, {"-q", "--quiet"}, {"-h", "--help"},   {"-V", "--version"},
    };
    return kShort;
}

bool TakesValue(const std::string &name) {
    return name == "--format" || name == "--output" || name == "--output-dir" ||
           name == "--jobs" || name == "--encoding" || name == "--null" || name == "--filter";
}

std::optional<std::string> ApplyFlag(Options &options, const std::string &name) {
    if (name == "--schema") {
        options.schema = true;
    } else if (name == "--quiet") {
        options.quiet = true;
    } else if (name == "--help") {
        options.help = true;
    } else if (name == "--version") {
        options.version = true;
    } else {
        return "unknown option " + name + " (see rfxdump --help)";
    }
    return std::nullopt;
}

std::optional<std::string> CheckCombination(const Options &options) {
    if (options.help || options.version) return std::nullopt;
    if (options.inputs.empty()) return "no input file given (see rfxdump --help)";
    if (options.output && options.outputDir) return "give either -o FILE or --output-dir DIR, not both";
    if (options.output && options.inputs.size() > 1) {
        return "-o FILE takes one input; use --output-dir DIR for several";
    }
    const bool toStandardOutput = !options.output && !options.outputDir;
    if (toStandardOutput && options.format == Format::Sqlite) {
        return "the sqlite format writes a database file: give -o FILE or --output-dir DIR";
    }
    if (toStandardOutput && !options.schema && options.inputs.size() > 1) {
        return "several inputs need --output-dir DIR (one output file per input)";
    }
    return std::nullopt;
}

}  // namespace

Result<Options> ParseOptions(const std::vector<std::string> &arguments) {
    Options options;
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string argument = arguments[i];
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            options.inputs.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        std::optional<std::string> inlineValue;
        if (argument.rfind("--", 0) == 0) {
            if (const size_t equals = argument.find('='); equals != std::string::npos) {
                inlineValue = argument.substr(equals + 1);
                argument.resize(equals);
            }
        } else if (const auto found = ShortNames().find(argument); found != ShortNames().end()) {
            argument = found->second;
        } else {
            return Error{"unknown option " + argument + " (see rfxdump --help)"};
        }
        std::optional<std::string> problem;
        if (TakesValue(argument)) {
            if (!inlineValue) {
                if (i + 1 >= arguments.size()) return Error{argument + " needs a value"};
                inlineValue = arguments[++i];
            }
            problem = ApplyValue(options, argument, *inlineValue);
        } else if (inlineValue) {
            problem = argument + " takes no value";
        } else {
            problem = ApplyFlag(options, argument);
        }
        if (problem) return Error{*problem};
    }
    if (std::optional<std::string> problem = CheckCombination(options)) return Error{*problem};
    return options;
}

const char *OutputExtension(const Options &options) {
    if (options.schema) return options.format == Format::JsonLines ? ".schema.json" : ".schema.txt";
    switch (options.format) {
        case Format::Csv:
            return ".csv";
        case Format::Tsv:
            return ".tsv";
        case Format::JsonLines:
            return ".jsonl";
        case Format::Sqlite:
            break;
    }
    return ".sqlite";
}

std::string HelpText() {
    return R"(Usage: rfxdump [options] FILE...

Converts Reflex 2.0 databases to CSV, TSV, JSON Lines or SQLite.

Output:
  -f, --format FORMAT    csv (default; RFC 4180, a header row of field names),
                         tsv, jsonl (one JSON object per record; also "json"),
                         or sqlite (one table per input, typed columns)
      --schema           print the field definitions instead of the records
                         (as text, or as JSON with --format json)
  -o, --output FILE      write to FILE (one input); default: standard output
  -d, --output-dir DIR   write one file per input into DIR, named after the
                         input (contacts.rfx -> DIR/contacts.csv)
  -j, --jobs N           convert N files at the same time (default 1)

Values:
  -e, --encoding NAME    the databases' code page (default CP437, the DOS code
                         page; any name iconv knows, e.g. CP850 or CP1252;
                         "raw" passes the stored bytes unchanged)
      --null STRING      how CSV and TSV show a field without a value
                         (default: an empty field)

Other:
      --filter PATH      the filter library to load (default: $ZAZID_FILTER,
                         else libzazid_ori.so beside rfxdump or in its lib/)
  -q, --quiet            no progress line and no summary
  -h, --help             this help
  -V, --version          rfxdump's version and the filter's identity

Numbers are written as the shortest decimal that reads back to the same
value, dates as YYYY-MM-DD. Outputs are written under a temporary name and
renamed when complete.

Exit status: 0 when every file converted cleanly, 1 when a file failed or
had damaged records (each reported on standard error), 2 for a wrong
command line or a filter that cannot be loaded.
)";
}

}  // namespace zazid::rfxdump
