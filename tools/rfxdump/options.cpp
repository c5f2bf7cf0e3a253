/*
 * Turns the command line into a checked Options value and renders the help from the same option
 * definitions. DefineOptions describes the options to an OptionTable, which registers them with
 * CLI11 for parsing or also collects their texts for the help. ParseOptions lets CLI11 fill
 * Options and RawOptions, converts the raw strings, checks how the options combine and last checks
 * the encodings. The first problem found ends the work as a usage error, so the order of the
 * checks decides which message the user sees.
 */
#include "tools/rfxdump/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>

#include <CLI/CLI.hpp>

#include "conversion/encoding_setting.h"
#include "tools/rfxdump/file_identity.h"
#include "tools/rfxdump/job_plan.h"
#include "conversion/value_text.h"

namespace zazid::rfxdump {
namespace {

using host::Error;
using host::ErrorCode;
using host::Result;

// A command line rfxdump does not take, and why.
Error UsageError(std::string message) { return Error{ErrorCode::Usage, std::move(message)}; }

// Inclusive. A run starts no more threads than it has jobs, so a large N with few inputs costs
// nothing extra.
constexpr unsigned kMostJobs = 256;
// Where descriptions start. "--spreadsheet-safe" with its indents takes 24 characters, which still
// leaves one space before the text; anything longer gets a line of its own in RenderHelp.
constexpr std::size_t kHelpOptionColumn = 25;
constexpr std::size_t kHelpWidth = 79;

// Broken into lines by hand, as RenderHelp prints it without wrapping.
constexpr const char *kDescription =
    "Converts Reflex 2.0 databases to CSV, TSV, JSON Lines, SQLite, psql scripts,\n"
    "Excel workbooks or HTML documents.";

// Printed as it stands, without wrapping, so its lines have to keep to the help's width by hand.
// The raw string begins with a line break, which makes the blank line after the last option. The
// exit statuses told here are decided in main.cpp and have to change together with it.
constexpr const char *kFooter = R"(
Input and output:
FILE "-" is standard input; "-o -" is standard output. A regular file is
written under a temporary name in its directory and renamed into place when
complete; a pipe, a device or a terminal is written straight into. With -d an
existing file is never replaced unless --overwrite is given, and nothing in
DIR is followed or written into: a symbolic link or other node under an
output's name is refused, or with --overwrite replaced itself.

Numbers are written as the shortest decimal that reads back to the same
value, dates as YYYY-MM-DD.

The filter is looked for in this order: --filter PATH (a name without a
directory is a file in the current directory), $ZAZID_FILTER, then
libzazid_ori.so beside the libzazid_host library rfxdump loaded, in
rfxdump's own directory, in ../lib and in the installed library directory
beside it, and in the directory above it (the build tree).

A value is damaged when a byte it is made from lies outside the file or
outside its block (a file cut short, a record count larger than its block,
a text or long text that points elsewhere); the first 10 damaged values of
each file are listed on standard error with the record's number, the column,
the file offset and the reason, then their count.

Code pages: with --encoding auto each file's code page is found from its
texts and field names, once per file; for a file whose texts hold bytes from
0x80 on, a line on standard error names it (-q leaves that line out when the
choice is certain). When two candidates that read the texts differently fit
about as well, the file is converted with the better one, the line names the
other, and the exit status is 1: give --encoding (or --encodings) to choose.

Exit status: 0 when every file converted cleanly (with --check: every file
is clean), 1 when a file was refused, failed, had damaged values, values a
format could not hold, text bytes that the --encoding does not define, a
code page found but not certainly, or a code page given by name that reads
the texts implausibly (each reported on standard error), 2 for a wrong
command line or a filter that cannot be loaded; 128 + N after signal N
(SIGINT, SIGTERM, SIGHUP, SIGPIPE), with every temporary file removed.
)";

// The strings CLI11 fills in before they become Options fields.
struct RawOptions {
    // Kept as text so that an unknown name can be answered with the list of known ones.
    std::string format;
    // Stays empty without --on-damage, which leaves the default mode of Options in force.
    std::string onDamage;
    // Holds its default here, because ParseOptions hands this text to ParseNulPolicy whether or
    // not --nul was given.
    std::string nul = "keep";
    // Text rather than a number, so that ParseJobs decides what counts as one and words the error.
    std::optional<std::string> jobs;
    std::optional<std::string> maxOutput;
    std::vector<std::string> inputs;
};

// The names have to agree with the list that --on-damage is checked against in DefineOptions: one
// accepted there but absent here would silently leave the default mode.
const std::pair<std::string_view, OnDamage> kOnDamageModes[] = {
    {"mark", OnDamage::Mark}, {"skip", OnDamage::Skip}, {"stop", OnDamage::Stop}};

// One option as --help shows it.
struct HelpEntry {
    // RenderHelp prints a heading whenever this changes from one entry to the next, so the entries
    // of a group have to follow each other.
    std::string group;
    std::string names;  // "-f, --format FORMAT"
    std::string text;
};

// Whether `arguments` may name an option called `names` ("-f,--format"): a
// long name as an argument before any "=", a short one among the letters of
// an argument that starts with a single "-" (as -q in "-qo FILE"). It may
// say yes for an argument that is a value; it never says no for one that
// names the option.
bool MayBeNamed(std::string_view names, const std::vector<std::string> &arguments) {
    // Takes one name off the front per turn: "-f,--format" gives "-f", then "--format", and the
    // last name leaves an empty view that ends the loop.
    while (!names.empty()) {
        const size_t comma = names.find(',');
        const std::string_view name = names.substr(0, comma);
        names = comma == std::string_view::npos ? std::string_view{} : names.substr(comma + 1);
        for (const std::string_view argument : arguments) {
            if (name.size() > 2 && name[1] == '-') {
                // "--format=csv" is cut to "--format" before the comparison; without a "=" the
                // whole argument is compared. A shortened name such as "--form" does not match.
                if (argument.substr(0, argument.find('=')) == name) return true;
            } else if (name.size() == 2 && argument.size() > 1 && argument[0] == '-' &&
                       argument[1] != '-' && argument.find(name[1], 1) != std::string_view::npos) {
                return true;
            }
        }
    }
    return false;
}

// Defines options on the CLI11 parser and keeps their help in the order given.
// Defining an option costs CLI11 more than parsing a command line, so a table
// made for one command line defines only the options it may name (the others
// would match nothing in it) and keeps no help; a table for the help defines
// them all.
class OptionTable {
public:
    // Every option, with its help.
    explicit OptionTable(CLI::App &app) : app_(app) {}
    // The options `arguments` may name, without help.
    OptionTable(CLI::App &app, const std::vector<std::string> &arguments)
        : app_(app), arguments_(&arguments) {}

    // Applies to the options defined after it, until the next call.
    void group(std::string name) { group_ = std::move(name); }

    // An option with a value; label names the value in --help. Null when
    // the option is left undefined.
    template <typename T>
    CLI::Option *value(const std::string &names, T &target, const std::string &label,
                       const std::string &text) {
        // A caller that goes on to configure the option has to test for this null, as
        // DefineOptions does for --on-damage.
        if (!wanted(names)) return nullptr;
        note(names, label, text);
        // CLI11 keeps a reference to target and writes to it during the parse, so target has to
        // outlive the parser's use and stay where it is.
        return app_.add_option(names, target, text)->type_name(label)->group(group_);
    }

    // Works as value() does, but takes no label, so the help shows the names alone.
    CLI::Option *flag(const std::string &names, bool &target, const std::string &text) {
        if (!wanted(names)) return nullptr;
        note(names, "", text);
        // Without the override disabled, CLI11 would take a value attached to the flag, as in
        // "--bom=false"; with it disabled, that is a parse error.
        return app_.add_flag(names, target, text)->disable_flag_override()->group(group_);
    }

    const std::vector<HelpEntry> &entries() const { return entries_; }

private:
    // No argument list means the table is for the help, which wants every option.
    bool wanted(const std::string &names) const {
        return arguments_ == nullptr || MayBeNamed(names, *arguments_);
    }

    void note(const std::string &names, const std::string &label, const std::string &text) {
        if (arguments_ != nullptr) return;
        // "-f,--format" is shown as "-f, --format"; a long name alone lines up with the others.
        std::string shown = names.rfind("--", 0) == 0 ? "    " : "";
        for (const char c : names) shown += c == ',' ? std::string(", ") : std::string(1, c);
        // Flags come with an empty label and end after their names.
        if (!label.empty()) shown += " " + label;
        entries_.push_back({group_, shown, text});
    }

    CLI::App &app_;
    // Points at the caller's vector without copying it, so that vector has to outlive the table.
    // Null marks a table for the help.
    const std::vector<std::string> *arguments_ = nullptr;
    std::string group_;
    // In the order of definition, which is the order of the help; stays empty in a table made for
    // a command line.
    std::vector<HelpEntry> entries_;
};

// The line breaks are kept by AppendWrapped, so the names come first and then each format has a
// line of its own: its name, its aliases after commas, a colon and its description.
std::string FormatHelp() {
    std::string text = OutputFormatNames() + ":";
    for (const OutputFormat &format : OutputFormats()) {
        text += "\n" + std::string(format.name);
        for (const std::string_view alias : format.aliases) text += ", " + std::string(alias);
        text += ": " + std::string(format.description);
    }
    return text;
}

// Every option of rfxdump, in the groups and the order --help shows.
// Add an option here: one line, in its group.
void DefineOptions(OptionTable &table, Options &options, RawOptions &raw) {
    table.group("Output");
    // Goes to RawOptions; ParseOptions looks the name up after the parse and records that a format
    // was given, which several checks need to tell from the default.
    table.value("-f,--format", raw.format, "FORMAT", FormatHelp());
    table.flag("--schema", options.schema,
               "print the field definitions instead of the records (as text; as JSON with "
               "-f jsonl; as the CREATE TABLE statement with -f sqlite or -f pgsql)");
    // The checks and the run both distinguish an output that was not given from one given as "-",
    // though both mean standard output.
    table.value("-o,--output", options.output, "FILE",
                "write to FILE (one input, or several with -f sqlite; \"-\" is standard "
                "output); default: standard output");
    table.value("-d,--output-dir", options.outputDir, "DIR",
                "write one file per input into DIR, named after the input "
                "(contacts.rfx -> DIR/contacts.csv)");
    table.flag("--overwrite", options.overwrite,
               "with -d, replace files that exist (by default each is an error); with -f sqlite "
               "-o FILE, replace a database that holds other tables");
    table.flag("--resume", options.resume,
               "with -d and --manifest FILE: skip each input that FILE records as converted "
               "whole with the same options, its input and output unchanged since; convert "
               "the rest");
    table.flag("--sync", options.sync,
               "make each output durable (fsync the file, then its directory) before it counts "
               "as done");
    table.value("-j,--jobs", raw.jobs, "N", "convert N files at the same time (default 1)");
    // Read by ParseSize after the parse, which also knows the K, M and G suffixes.
    table.value("--max-output", raw.maxOutput, "SIZE",
                "abandon and remove an output that would grow past SIZE bytes (K, M, G: "
                "kilobytes, megabytes, gigabytes of 1024), for unattended runs");
    table.value("--table", options.table, "NAME",
                "the table's name with -f sqlite or -f pgsql (one input; default: the input's "
                "file name without its extension)");
    table.flag("--append", options.append,
               "-f sqlite: add the tables to the database instead of replacing it (a name "
               "already taken gets -2, -3, ...); without it or --overwrite, -o FILE onto a "
               "database with tables this run does not write is refused");
    table.flag("--bom", options.byteOrderMark,
               "-f csv: start with a UTF-8 byte-order mark, so that Excel reads the text as "
               "UTF-8");
    table.flag("--spreadsheet-safe", options.spreadsheetSafe,
               "-f csv or -f tsv: put a single quote before every text and column name that "
               "begins with =, +, -, @, a tab or CR, so that a spreadsheet shows it as text "
               "instead of running it as a formula");
    table.flag("--no-header", options.noHeader,
               "-f csv or -f tsv: leave out the header row of column names (for COPY without "
               "HEADER, or to join outputs)");
    table.flag("--drop-existing", options.dropExisting,
               "-f pgsql: the script drops the table if it exists before it creates it, in the "
               "same transaction, so that a second load replaces the first");

    table.group("Values");
    table.value("-e,--encoding", options.encoding, "NAME",
                "the databases' code page: auto (the default) finds it from the texts among "
                "20 DOS and Windows code pages; a list (CP850,CP852,CP1250) chooses among "
                "those; a name forces one (any name iconv knows, e.g. CP437 or CP1252); "
                "\"raw\" passes the stored bytes unchanged");
    table.value("--encodings", options.encodingsPath, "FILE",
                "the code pages of the files you know: lines of PATH<TAB>NAME (NAME as for "
                "--encoding); the others get --encoding");
    table.value("--null", options.nullText, "TEXT",
                "how CSV and TSV show a field without a value, quoted or escaped like any text "
                "(default: nothing in CSV, \\N in TSV); a text equal to it is quoted in CSV, "
                "its first byte an octal escape in TSV; a TEXT that a number or a date is "
                "written as, or an empty one in TSV, is refused");

    // The text after "replace=" is free, so no fixed list of values is checked here;
    // ParseNulPolicy judges the whole argument.
    table.value("--nul", raw.nul, "WHAT",
                "NUL bytes in texts: keep (the default), drop, or replace=TEXT");

    table.group("Damage");
    // The pointer is null when the command line does not name the option, and then there is
    // nothing to attach the check to.
    if (CLI::Option *onDamage = table.value(
            "--on-damage", raw.onDamage, "MODE",
            "a record with damaged values (bytes outside the file or outside their block): "
            "mark (default) writes it with those values empty (the --null text in CSV and "
            "TSV, null in JSON, NULL in SQL); skip leaves it out; stop ends the file's output "
            "before it")) {
        // Runs inside the parse, so a wrong mode is reported as a parse error before ParseOptions
        // compares the names with kOnDamageModes.
        onDamage->check(CLI::IsMember({"mark", "skip", "stop"}));
    }
    table.value("--report", options.reportPath, "FILE",
                "write every refusal and damaged value to FILE as JSON Lines (input, record, "
                "block, offset, column, reason)");
    table.flag("--with-location", options.withLocation,
               "add the columns _record, _block and _offset after the data columns: the "
               "record's number and the file positions of its data block and its slot");
    table.value("--manifest", options.manifestPath, "FILE",
                "write one JSON line per input to FILE: its size, SHA-256, fields, records and "
                "damaged values or why it was refused, and each output's path, size, SHA-256 "
                "and rows");
    table.flag("--check", options.check,
               "read every record of each FILE and write nothing: a verdict line per file on "
               "standard output and the damages on standard error");

    table.group("Other");
    table.value("--filter", options.filterPath, "PATH", "the filter library to load (see below)");
    table.flag("-q,--quiet", options.quiet, "no progress line and no summary");
    // An ordinary flag: the parse goes on after it, CheckCombination then lets everything pass,
    // and Run prints the help.
    table.flag("-h,--help", options.help, "this help");
    table.flag("-V,--version", options.version,
               "rfxdump's version and the filter's identity (or why it cannot be loaded)");
}

// Appends `words` wrapped to the help's width, each line after the first
// (and after a line break in `words`) indented to the description column.
void AppendWrapped(std::string &out, const std::string &words, size_t column) {
    // The caller has already filled the line up to the column, so counting starts there and not at
    // 0.
    size_t lineLength = column;
    bool lineEmpty = true;
    size_t at = 0;
    while (at < words.size()) {
        // A line break in the text starts a new indented line whatever room is left on the current
        // one.
        if (words[at] == '\n') {
            out += "\n" + std::string(column, ' ');
            lineLength = column;
            lineEmpty = true;
            ++at;
            continue;
        }
        // Spaces are dropped here and a single one is put before the next word, so runs of spaces
        // collapse and a wrapped line does not end in one.
        if (words[at] == ' ') {
            ++at;
            continue;
        }
        // The space or line break that ends the word is not consumed: the next turn of the loop
        // handles it, which is how a line break right after a word still takes effect.
        const size_t end = words.find_first_of(" \n", at);
        const std::string word = words.substr(at, end == std::string::npos ? end : end - at);
        at = end == std::string::npos ? words.size() : end;
        // The 1 is the space before the word. At length 70 a word of 8 letters ends exactly at 79
        // and stays; one of 9 moves to the next line. A word too long for any line is written
        // whole on a line of its own, because an empty line is not wrapped again.
        if (!lineEmpty && lineLength + 1 + word.size() > kHelpWidth) {
            out += "\n" + std::string(column, ' ');
            lineLength = column;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += ' ';
            ++lineLength;
        }
        out += word;
        lineLength += word.size();
        lineEmpty = false;
    }
    out += '\n';
}

std::string RenderHelp(const std::vector<HelpEntry> &entries) {
    std::string text = "Usage: rfxdump [options] FILE...\n\n";
    text += kDescription;
    text += "\n";
    // Starts empty, so the first entry's group differs from it and gets its heading.
    std::string group;
    for (const HelpEntry &entry : entries) {
        if (entry.group != group) {
            group = entry.group;
            text += "\n" + group + ":\n";
        }
        std::string line = "  " + entry.names;
        // The 1 keeps at least one space between names and description. When the names are too
        // long for that, they are printed alone and the cleared line is padded below into a plain
        // indent for the text.
        if (line.size() + 1 > kHelpOptionColumn) {
            text += line + "\n";
            line.clear();
        }
        // Pads with spaces to the description column, the position from which AppendWrapped
        // counts.
        line.resize(kHelpOptionColumn, ' ');
        text += line;
        AppendWrapped(text, entry.text, kHelpOptionColumn);
    }
    text += kFooter;
    return text;
}

// Whether a number, an integer or a date can be written as `text`, so that
// no quoting of texts would tell it from a field without a value.
bool SpellsNumberOrDate(const std::string &text) {
    // A number counts only when the whole text parses and FormatNumber gives the same text back.
    // "1.5" does; "1.50" has the same value but is not the shortest spelling, so no number is
    // written that way and it may serve as a marker.
    double number = 0;
    const char *const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    if (!text.empty() && error == std::errc() && stop == end && FormatNumber(number) == text) {
        return true;
    }
    // YYYY-MM-DD, with a sign or more digits for the years beyond.
    size_t at = text.empty() || (text[0] != '-' && text[0] != '+') ? 0 : 1;
    // Reads up to `most` digits from `at` on and moves past them; succeeds when there were at
    // least `fewest`. The cast is needed because isdigit is undefined for negative char values.
    const auto digits = [&](size_t fewest, size_t most) {
        size_t count = 0;
        while (at < text.size() && count < most && std::isdigit(static_cast<unsigned char>(text[at])) != 0) {
            ++at;
            ++count;
        }
        return count >= fewest;
    };
    // Moves on even when the character is no dash, which does no harm: the chain below stops at
    // the first failure.
    const auto dash = [&] { return at < text.size() && text[at++] == '-'; };
    // The order matters, as each step moves `at` for the next. "2024-01-31" passes 4 digits, a
    // dash, 2 digits, a dash and 2 digits and ends at 10, the text's size; "2024-1-31" fails at
    // the month. The digits' values are not looked at, so "2024-13-99" counts as a date too.
    return digits(4, text.size()) && dash() && digits(2, 2) && dash() && digits(2, 2) &&
           at == text.size();
}

// --null must stay apart from every value: a text equal to it is quoted
// (CSV) or escaped (TSV); a number or a date could not be, and an empty
// TSV field is the empty text, which no escape spells otherwise.
Result<void> CheckNullMarker(const Options &options) {
    // Relies on options.format being set, which ParseOptions ensures by refusing an unknown format
    // before the checks.
    const std::string_view format = options.format->name;
    if (!options.nullText || (format != "csv" && format != "tsv")) return {};
    const std::string &marker = *options.nullText;
    if (SpellsNumberOrDate(marker)) {
        return UsageError("--null \"" + marker +
                          "\" is how a number or a date is written: give a text "
                          "that no value is");
    }
    // In CSV an empty marker passes, being the default there: an empty text can still be told from
    // it by its quotes.
    if (marker.empty() && format == "tsv") {
        return UsageError(
            "--null \"\" in TSV is how an empty text is written: give a text that no value "
            "is (or leave out --null for \\N)");
    }
    return {};
}

// The options that only some formats take.
Result<void> CheckFormatOptions(const Options &options) {
    const std::string_view format = options.format->name;
    // With --schema there are no tables to add, whatever the format, so both cases get the same
    // message.
    if (options.append && (!options.format->holdsTables || options.schema)) {
        return UsageError("--append adds tables to a database: it needs -f sqlite");
    }
    // Has to come before the next check, whose message would otherwise name a format the user did
    // not give.
    if (options.table && !options.formatGiven) {
        return UsageError("--table needs -f sqlite or -f pgsql");
    }
    if (options.table && format != "sqlite" && format != "pgsql") {
        return UsageError("--table names the table of -f sqlite or -f pgsql, not -f " +
                          std::string(format));
    }
    if (options.table && options.table->empty()) return UsageError("--table needs a name");
    // Several inputs would each need a table of that one name.
    if (options.table && options.inputs.size() > 1) {
        return UsageError("--table names one table: give one input");
    }
    // With --schema the output is field definitions and not CSV records, so the option is refused
    // there even with -f csv; the other options for records below follow the same rule.
    if (options.byteOrderMark && (format != "csv" || options.schema)) {
        return UsageError("--bom is for CSV records (-f csv)");
    }
    if (options.spreadsheetSafe && ((format != "csv" && format != "tsv") || options.schema)) {
        return UsageError("--spreadsheet-safe is for CSV and TSV records (-f csv or -f tsv)");
    }
    if (Result<void> checked = CheckNullMarker(options); !checked) return checked;
    if (options.noHeader && ((format != "csv" && format != "tsv") || options.schema)) {
        return UsageError("--no-header is for CSV and TSV records (-f csv or -f tsv)");
    }
    if (options.dropExisting && (format != "pgsql" || options.schema)) {
        return UsageError("--drop-existing is for psql scripts of records (-f pgsql)");
    }
    // Raw passes the stored bytes on in no known code page, so there is no way to turn them into
    // the Unicode text these two formats hold.
    if (options.encoding == host::kRawEncoding && format == "xlsx") {
        return UsageError("-e raw cannot go into a workbook, which holds Unicode text only");
    }
    if (options.encoding == host::kRawEncoding && format == "html") {
        return UsageError("-e raw cannot go into an HTML document, which holds Unicode text only");
    }
    return {};
}

// --check writes nothing, so no option that shapes an output goes with it.
Result<void> CheckCheckOptions(const Options &options) {
    if (!options.check) return {};
    // Tests formatGiven and not format, which has a value even without -f. The options
    // --overwrite, --resume and --max-output are not listed because CheckCombination refuses them
    // later: without -o and -d they have nothing to act on.
    if (options.output || options.outputDir || options.formatGiven || options.schema ||
        options.withLocation || options.append || options.table || options.byteOrderMark ||
        options.spreadsheetSafe || options.noHeader) {
        return UsageError(
            "--check writes no output: leave out -o, -d, -f, --schema, --with-location, "
            "--append, --table, --bom, --spreadsheet-safe and --no-header");
    }
    return {};
}

// Whether a log path names a file the run reads: an input, or the regular
// file standard input reads.
bool IsAnInput(const std::string &log, const Options &options) {
    for (const std::string &input : options.inputs) {
        // "-" is not a path, so it is kept out of the comparison of files and handled by the next
        // test.
        if (input != kStandardStreamName && SameFile(log, input)) return true;
        // Catches a log that names the file redirected into standard input, as in "--report a.rfx
        // - < a.rfx". Standard input has to have an identity first, so a pipe does not match.
        if (input == kStandardStreamName && StandardInputIdentity() &&
            IdentityOf(log) == StandardInputIdentity()) {
            return true;
        }
    }
    return false;
}

// Why a log path names a file the run writes its records to; nullopt when
// it names none.
std::optional<std::string> OutputProblem(const std::string &log, const Options &options) {
    if (options.check) return std::nullopt;
    // Under --output-dir the output at position i belongs to the input at position i; the message
    // below depends on that order.
    const std::vector<std::string> outputs = OutputPaths(options);
    for (size_t i = 0; i < outputs.size(); ++i) {
        if (outputs[i] == kStandardStreamName || !SameFile(log, outputs[i])) continue;
        // Without --output-dir there is one output for the whole run, so the message need not say
        // which input it belongs to.
        if (!options.outputDir) return "is the output too";
        return "is the output of " + options.inputs[i] + " too";
    }
    return std::nullopt;
}

// The report and the manifest are files of their own: never an input, an
// output or each other, by name (a file not made yet) or by identity, and
// not standard output while records go there.
Result<void> CheckLogPaths(const Options &options) {
    // Pairs each option's name with a pointer to its setting, so that both logs pass the same
    // checks and the message names the right one. In the loop *path is the optional and **path the
    // text in it.
    const std::pair<const char *, const std::optional<std::string> *> logs[] = {
        {"--report", &options.reportPath}, {"--manifest", &options.manifestPath}};
    // Under --check no records are written, so a log may then share standard output with the
    // verdicts.
    const bool recordsToStandardOutput =
        !options.check && !options.outputDir &&
        (!options.output || *options.output == kStandardStreamName);
    for (const auto &[name, path] : logs) {
        if (!*path) continue;
        // "-" is standard output and no file: once the records go elsewhere it is accepted, and
        // the checks of files below are skipped for it.
        if (**path == kStandardStreamName) {
            if (recordsToStandardOutput) {
                return UsageError(std::string(name) +
                                  " - needs the records in a file (-o FILE or -d DIR)");
            }
            continue;
        }
        // The overload with an error code does not throw. A path that does not exist yet is no
        // directory and passes, which is the usual case for a log.
        std::error_code error;
        if (std::filesystem::is_directory(**path, error)) {
            return UsageError(std::string(name) + " " + **path +
                              " is a directory: give the name of a file");
        }
        if (IsAnInput(**path, options)) {
            return UsageError(std::string(name) + " " + **path +
                              " is an input; not overwriting it");
        }
        if (std::optional<std::string> problem = OutputProblem(**path, options)) {
            return UsageError(std::string(name) + " " + **path + " " + *problem);
        }
    }
    // Compared after the loop, since it concerns the two logs together and applies only when both
    // were given.
    if (options.reportPath && options.manifestPath &&
        SameFile(*options.reportPath, *options.manifestPath)) {
        return UsageError("--report and --manifest need two different files");
    }
    return {};
}

Result<void> CheckCombination(const Options &options) {
    // Help and version need no input, so nothing about the combination may stand in their way.
    if (options.help || options.version) return {};
    if (options.inputs.empty()) return UsageError("no input file given (see rfxdump --help)");
    // Before the checks of several inputs, which "- -" would fail for the wrong reason.
    if (std::count(options.inputs.begin(), options.inputs.end(), kStandardStreamName) > 1) {
        return UsageError("standard input (\"-\") can be read only once: give \"-\" once");
    }
    // Goes before the checks of outputs, so that --check with -o or -d is told that it writes
    // nothing and not that two output options clash.
    if (Result<void> checked = CheckCheckOptions(options); !checked) return checked;
    if (Result<void> checked = CheckLogPaths(options); !checked) return checked;
    if (options.output && options.outputDir) {
        return UsageError("give either -o FILE or --output-dir DIR, not both");
    }
    // The one case where --overwrite has a meaning for -o: a database may hold other tables, while
    // other formats replace the file without being asked.
    const bool replacesDatabase = options.format->holdsTables && !options.schema && options.output;
    if (options.overwrite && !options.outputDir && !replacesDatabase) {
        return UsageError(
            "--overwrite goes with --output-dir DIR, or -o FILE with -f sqlite (-o FILE "
            "replaces its file anyway)");
    }
    // Resuming needs the earlier manifest to know what was done and a directory where those
    // outputs lie; a run with --check has made no outputs to resume.
    if (options.resume && (!options.outputDir || !options.manifestPath || options.check)) {
        return UsageError(
            "--resume goes with -d DIR and --manifest FILE (the manifest of the run it "
            "resumes, which it then replaces)");
    }
    if (options.overwrite && options.append) {
        return UsageError(
            "--append adds to a database and --overwrite replaces it: give one of them");
    }
    // True by format alone, even without -o. That is why -o is tested next to it wherever several
    // inputs matter.
    const bool intoOneDatabase = options.format->holdsTables && !options.schema;
    if (options.output && options.inputs.size() > 1 && !intoOneDatabase) {
        return UsageError(
            "-o FILE takes one input (several only with -f sqlite); use --output-dir DIR "
            "for several");
    }
    if (Result<void> checked = CheckFormatOptions(options); !checked) return checked;
    // RunJobs uses the same condition to keep to one thread, so the two have to agree on what goes
    // to standard output.
    const bool toStandardOutput =
        (!options.output || *options.output == kStandardStreamName) && !options.outputDir;
    // Applies only to a format that was given: --schema alone writes text, whatever the default
    // format supports.
    if (options.schema && options.formatGiven && options.format->schema == nullptr) {
        return UsageError("--schema has no meaning for -f " + std::string(options.format->name) +
                          " (leave out -f for text, or give -f jsonl)");
    }
    if (!options.schema && toStandardOutput && options.format->kind != OutputKind::Stream) {
        return UsageError("the " + std::string(options.format->name) +
                          " format writes a file: give -o FILE or --output-dir DIR");
    }
    // "-f sqlite -o all.db a.rfx b.rfx" counts and so does any --append to a database, as the file
    // then holds more than one input's table. "-f sqlite -o a.db a.rfx" does not, so its size can
    // be limited.
    const bool intoExistingOrSharedDatabase =
        intoOneDatabase && (options.append || (options.output && options.inputs.size() > 1));
    if (options.maxOutput && (toStandardOutput || intoExistingOrSharedDatabase)) {
        return UsageError(
            "--max-output limits output files of their own (-o FILE or --output-dir DIR), "
            "not standard output or a database that several inputs or --append write into");
    }
    // Field definitions and verdicts of several inputs may follow each other on standard output;
    // records of several may not, as nothing would part one file's from the next.
    if (toStandardOutput && !options.schema && !options.check && options.inputs.size() > 1) {
        return UsageError("several inputs need --output-dir DIR (one output file per input)");
    }
    return {};
}

// --jobs N: a whole number of files at a time, written in decimal digits only.
Result<unsigned> ParseJobs(const std::string &text) {
    // from_chars takes neither a sign nor leading spaces for an unsigned number and reports
    // overflow through `error`. "4x" stops before the end, "0" and "300" fall outside the range,
    // and all of them are refused with the same message.
    unsigned jobs = 0;
    const char *const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, jobs);
    if (text.empty() || error != std::errc() || stop != end || jobs < 1 || jobs > kMostJobs) {
        return UsageError("--jobs takes a whole number from 1 to " + std::to_string(kMostJobs) +
                          ", not \"" + text + "\"");
    }
    return jobs;
}

// --max-output SIZE: decimal digits, then K, M or G for 2^10, 2^20, 2^30.
Result<uint64_t> ParseSize(const std::string &text) {
    uint64_t count = 0;
    const char *const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, count);
    int shift = 0;
    // Looks for a suffix when exactly one character is left after the digits; this also guards the
    // read of *stop, which would lie past the text if nothing were left.
    if (stop + 1 == end) {
        const std::string_view suffixes = "KMG";
        // K, M and G stand at 0, 1 and 2, giving shifts of 10, 20 and 30; small letters count too.
        // "64K" is 64 << 10, or 65536.
        const size_t at = suffixes.find(static_cast<char>(std::toupper(*stop)));
        if (at != std::string_view::npos) shift = 10 * static_cast<int>(at + 1);
    }
    // True for digits alone or with one known suffix. "5X" leaves an unknown letter and "5KB" two
    // characters; the shift stays 0 in both and the text is refused.
    const bool whole = stop == end || shift > 0;
    // The count is compared before it is shifted, because the shift would drop high bits without a
    // sign. With G the greatest count is 17179869183, which is 2^34 - 1.
    if (text.empty() || error != std::errc() || stop == text.data() || !whole ||
        count > (UINT64_MAX >> shift)) {
        return UsageError(
            "--max-output takes a size in bytes, e.g. 500000, 64K, 100M or 2G, not \"" + text +
            "\"");
    }
    return count << shift;
}

// The encoding checked once, so that a wrong name is one message up front.
// The --encoding given, as a usage error when it is refused.
Result<void> CheckEncoding(const std::string &encoding) {
    // The error is made anew as a usage error, since its code decides the exit status: a wrong
    // name then ends the run with 2.
    Result<void> known = CheckEncodingSetting(encoding, "--encoding");
    if (!known) return UsageError(known.error().message);
    return {};
}

// The parser with every option defined on `options`; its help entries in `table`.
void DefineParser(CLI::App &app, OptionTable &table, Options &options, RawOptions &raw) {
    app.set_help_flag();  // rfxdump's own -h, shown in its own help
    app.allow_extras(false);
    DefineOptions(table, options, raw);
    // Defined on the parser directly and not through the table, so it gets no entry in the help,
    // whose usage line already shows FILE. It collects every argument that is neither an option
    // nor an option's value.
    app.add_option("FILE", raw.inputs, "the databases to convert");
}

}  // namespace

Result<Options> ParseOptions(const std::vector<std::string> &arguments) {
    // Both are bound to the parser by reference, so they are declared before it and are not moved
    // from until the parse is done.
    Options options;
    RawOptions raw;
    CLI::App app(kDescription, "rfxdump");
    OptionTable table(app, arguments);
    DefineParser(app, table, options, raw);
    // CLI11 parses a vector from its back, so the arguments have to be handed over last first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError &error) {
        return UsageError(std::string(error.what()) + " (see rfxdump --help)");
    }
    options.inputs = std::move(raw.inputs);
    // The arguments as they were given, which the run passes on to the manifest.
    options.arguments = arguments;
    // An empty raw.onDamage matches none of the names, which keeps the default.
    for (const auto &[name, mode] : kOnDamageModes) {
        if (raw.onDamage == name) options.onDamage = mode;
    }
    // The option may not exist at all, since the table leaves out what the command line does not
    // name; get_option would throw in that case.
    const CLI::Option *formatOption = app.get_option_no_throw("--format");
    // The count catches an empty name, as in -f "": it is refused as an unknown format and not
    // taken for a missing -f.
    if (!raw.format.empty() || (formatOption != nullptr && formatOption->count() > 0)) {
        options.format = FindOutputFormat(raw.format);
        options.formatGiven = true;
        if (options.format == nullptr) {
            return UsageError("unknown format \"" + raw.format + "\" (" + OutputFormatNames() +
                              ")");
        }
    }
    if (raw.jobs) {
        const Result<unsigned> jobs = ParseJobs(*raw.jobs);
        if (!jobs) return jobs.error();
        options.jobs = *jobs;
    }
    if (raw.maxOutput) {
        const Result<uint64_t> most = ParseSize(*raw.maxOutput);
        if (!most) return most.error();
        options.maxOutput = *most;
    }
    // A value that cannot be read is an error even together with -h or -V, as for --jobs and
    // --max-output above; what CheckCombination tests is passed over for those two.
    if (const std::optional<NulPolicy> nul = ParseNulPolicy(raw.nul)) {
        options.nul = *nul;
    } else {
        return UsageError("--nul takes keep, drop or replace=TEXT, not \"" + raw.nul + "\"");
    }
    // Has to follow the lookup of the format, which the checks dereference.
    if (Result<void> checked = CheckCombination(options); !checked) return checked.error();
    if (!options.help && !options.version) {
        // Comes after the combination is known to be valid, and before the file of encodings is
        // read.
        if (Result<void> known = CheckEncoding(options.encoding); !known) return known.error();
        if (options.encodingsPath) {
            // The one check that needs a file's contents, left to the end so that a command line
            // wrong in another way is refused without reading it.
            Result<EncodingsByPath> encodings = ReadEncodingsFile(*options.encodingsPath);
            if (!encodings) return UsageError(encodings.error().message);
            options.encodings = std::move(*encodings);
        }
    }
    return options;
}

// Needs checked options: --schema with a given format that has no schema output was refused by
// CheckCombination, so the last return is reached only for a format that has one.
std::string_view OutputExtension(const Options &options) {
    if (!options.schema) return options.format->extension;
    if (!options.formatGiven) return kTextSchemaExtension;
    return options.format->schemaExtension;
}

std::string HelpText() {
    // Nothing is parsed here; the two are only targets that the definitions can bind to.
    Options options;
    RawOptions raw;
    CLI::App app(kDescription, "rfxdump");
    // Made without arguments, so the table defines every option and keeps its help.
    OptionTable table(app);
    DefineParser(app, table, options, raw);
    return RenderHelp(table.entries());
}

}  // namespace zazid::rfxdump
