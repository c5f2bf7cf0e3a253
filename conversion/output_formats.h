// The output formats rfxdump writes, as one table that the command line,
// --help and the converter all read.
//
// To add a format: write its RecordWriter in a file of its own with a
// factory of the WriterFactory shape, declare the factory in
// record_writer.h, and add one row to the table in output_formats.cpp. The
// option -f, the list in --help, the output extension under -d and the
// choice of stream or file all follow from that row.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zazid/host/result.h"
#include "conversion/record_writer.h"
#include "conversion/schema_writer.h"

namespace zazid::rfxdump {

// How a format reaches its output.
enum class OutputKind {
    Stream,  // written as bytes through a stream: a file, a pipe, a device, standard output
    File,    // a file that its writer opens by name (a workbook); never standard output
    // A regular file that its writer reads back as it writes it (a database),
    // through the stream's descriptor; never standard output.
    Database,
};

// The text --schema prints in a format; null where --schema has no meaning.
using SchemaFormatter = std::string (*)(const SchemaSource &source);

struct OutputFormat {
    std::string_view name;
    std::vector<std::string_view> aliases;  // other names -f accepts
    std::string_view extension;             // of the files -d writes, with its dot
    OutputKind kind;
    std::string_view description;           // one line for --help
    WriterFactory makeWriter;
    SchemaFormatter schema;
    std::string_view schemaExtension;       // of the files --schema -d writes
    // A database of tables: -o FILE takes several inputs (a table each) and
    // --append adds tables to an existing file.
    bool holdsTables = false;
    // The writer states the rows and damaged values ahead of the records
    // (WriterTarget::document), which costs a first pass over them.
    bool countsAhead = false;
};

// Every format, the default first.
const std::vector<OutputFormat> &OutputFormats();
const OutputFormat &DefaultOutputFormat();
// The format with this name or alias; null when there is none.
const OutputFormat *FindOutputFormat(std::string_view name);
// "csv, tsv, jsonl or sqlite".
std::string OutputFormatNames();

// --schema without -f: the field definitions as text for a person.
inline constexpr std::string_view kTextSchemaExtension = ".schema.txt";

}  // namespace zazid::rfxdump
