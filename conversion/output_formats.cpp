/*
 * Holds the table of output formats and the lookups over it. The default, the search by name and
 * the list of names all read the same rows, so their order matters: it decides the default and the
 * order of the list.
 */
#include "conversion/output_formats.h"

#include "conversion/table_schema.h"
#include "conversion/value_text.h"

namespace zazid::rfxdump {

// Built on the first call and kept until the program ends, so the references and pointers handed
// out by the functions below stay valid. Rows are filled by position: html spells out false for
// holdsTables only to reach countsAhead.
const std::vector<OutputFormat> &OutputFormats() {
    // One row per format. Add a row here (and its writer in a file of its own).
    static const std::vector<OutputFormat> kFormats = {
        {"csv", {}, ".csv", OutputKind::Stream,
         "CSV (RFC 4180; the default), a header row of column names", MakeCsvWriter, nullptr, {}},
        {"tsv", {}, ".tsv", OutputKind::Stream,
         "PostgreSQL's text format: tab-separated, escaped, \\N for no value, a header row "
         "(COPY ... HEADER true)",
         MakeTsvWriter, nullptr, {}},
        {"jsonl", {"json"}, ".jsonl", OutputKind::Stream,
         "JSON Lines: one JSON object per record", MakeJsonLinesWriter, SchemaJson,
         ".schema.json"},
        {"sqlite", {"sqlite3"}, ".sqlite", OutputKind::Database,
         "a SQLite database, one table per input, typed columns (several inputs with -o FILE "
         "go into one database)",
         MakeSqliteWriter, SqliteSchema, ".schema.sql", true},
        {"pgsql", {"postgresql"}, ".sql", OutputKind::Stream,
         "a psql script: CREATE TABLE, then COPY in one transaction (load it with "
         "psql -v ON_ERROR_STOP=1 -f FILE)",
         MakePgsqlWriter, PostgresSchema, ".schema.sql"},
        {"xlsx", {}, ".xlsx", OutputKind::File,
         "an Excel workbook, a header row and typed cells; a next sheet after 1048575 records",
         MakeXlsxWriter, nullptr, {}},
        {"html", {"xhtml"}, ".html", OutputKind::Stream,
         "an XHTML document: the field definitions, then the records in one table",
         MakeHtmlWriter, nullptr, {}, false, true},
    };
    return kFormats;
}

const OutputFormat &DefaultOutputFormat() { return OutputFormats().front(); }

const OutputFormat *FindOutputFormat(std::string_view name) {
    // Names and aliases are all lower case: "-f CSV" is "-f csv".
    const std::string lower = AsciiLowerCase(std::string(name));
    // The first match in table order wins, so a name or alias used in two rows would only ever
    // find the earlier one. Only the wanted name is lowered, so a table entry with a capital
    // letter would never match.
    for (const OutputFormat &format : OutputFormats()) {
        if (format.name == lower) return &format;
        for (const std::string_view alias : format.aliases) {
            if (alias == lower) return &format;
        }
    }
    return nullptr;
}

std::string OutputFormatNames() {
    const std::vector<OutputFormat> &formats = OutputFormats();
    std::string names;
    for (size_t i = 0; i < formats.size(); ++i) {
        // With seven formats, i from 1 to 5 puts ", " before the name and i = 6, the last, puts "
        // or ", giving "csv, tsv, jsonl, sqlite, pgsql, xlsx or html".
        if (i > 0) names += i + 1 == formats.size() ? " or " : ", ";
        names += formats[i].name;
    }
    return names;
}

}  // namespace zazid::rfxdump
