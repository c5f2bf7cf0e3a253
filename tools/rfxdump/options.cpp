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
        {"pgsql", Format::Pgsql},     {"postgresql", Format::Pgsql}, {"xlsx", Format::Xlsx},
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
        if (!format) return "unknown format \"" + value + "\" (csv, tsv, jsonl, sqlite, pgsql or xlsx)";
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
    } else if (name == "--table") {
        if (value.empty()) return "--table needs a name";
        options.table = value;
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
           name == "--jobs" || name == "--encoding" || name == "--null" || name == "--filter" ||
           name == "--table";
}

std::optional<std::string> ApplyFlag(Options &options, const std::string &name) {
    if (name == "--schema") {
        options.schema = true;
    } else if (name == "--append") {
        options.append = true;
    } else if (name == "--bom") {
        options.byteOrderMark = true;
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
    const bool intoOneDatabase = options.format == Format::Sqlite && !options.schema;
    if (options.output && options.inputs.size() > 1 && !intoOneDatabase) {
        return "-o FILE takes one input (or several with -f sqlite); use --output-dir DIR for several";
    }
    const bool toStandardOutput = !options.output && !options.outputDir;
    if (toStandardOutput && WritesFileByName(options.format) && !options.schema) {
        return "the " + std::string(options.format == Format::Xlsx ? "xlsx" : "sqlite") +
               " format writes a file: give -o FILE or --output-dir DIR";
    }
    if (options.schema && options.format == Format::Xlsx) {
        return "--schema has no xlsx form (it prints text, JSON or SQL)";
    }
    if (options.append && (options.format != Format::Sqlite || options.schema)) {
        return "--append adds tables to SQLite databases: it needs -f sqlite";
    }
    if (options.table && options.format != Format::Sqlite && options.format != Format::Pgsql) {
        return "--table names the table of -f sqlite or -f pgsql";
    }
    if (options.table && options.inputs.size() > 1) {
        return "--table names one table: give one input";
    }
    if (options.byteOrderMark && options.format != Format::Csv) {
        return "--bom is for CSV (-f csv)";
    }
    if (options.encoding == host::kRawEncoding && options.format == Format::Xlsx) {
        return "-e raw cannot go into a workbook, which holds Unicode text only";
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

bool WritesFileByName(Format format) { return format == Format::Sqlite || format == Format::Xlsx; }

const char *OutputExtension(const Options &options) {
    if (options.schema) {
        switch (options.format) {
            case Format::JsonLines:
                return ".schema.json";
            case Format::Sqlite:
            case Format::Pgsql:
                return ".schema.sql";
            default:
                return ".schema.txt";
        }
    }
    switch (options.format) {
        case Format::Csv:
            return ".csv";
        case Format::Tsv:
            return ".tsv";
        case Format::JsonLines:
            return ".jsonl";
        case Format::Pgsql:
            return ".sql";
        case Format::Xlsx:
            return ".xlsx";
        case Format::Sqlite:
            break;
    }
    return ".sqlite";
}

std::string HelpText() {
    return R"(Usage: rfxdump [options] FILE...

Converts Reflex 2.0 databases to CSV, TSV, JSON Lines, SQLite, PostgreSQL
scripts or Excel workbooks.

Output:
  -f, --format FORMAT    csv (default; RFC 4180, a header row of field names),
                         tsv, jsonl (one JSON object per record; also "json"),
                         sqlite (a table per input, typed columns; several
                         inputs with -o FILE go into one database),
                         pgsql (a psql script per input: CREATE TABLE and
                         COPY in one transaction; load it with
                         psql -v ON_ERROR_STOP=1 -f FILE), or
                         xlsx (an Excel workbook; a new sheet every
                         1048575 records, header repeated)
      --schema           print the field definitions instead of the records
                         (as text, as JSON with -f json, or as the CREATE
                         TABLE statement with -f sqlite or -f pgsql)
  -o, --output FILE      write to FILE (one input, or several with -f sqlite);
                         default: standard output
  -d, --output-dir DIR   write one file per input into DIR, named after the
                         input (contacts.rfx -> DIR/contacts.csv)
  -j, --jobs N           convert N files at the same time (default 1)
      --table NAME       the table's name for -f sqlite and -f pgsql (one
                         input; default: the input's file name without its
                         extension)
      --append           -f sqlite: add the tables to the existing database
                         instead of replacing it (a name that is taken gets
                         -2, -3, ...)
      --bom              -f csv: start with a UTF-8 byte-order mark, so that
                         Excel reads the text as UTF-8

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
