// The output formats of rfxdump. A writer receives the field definitions
// once, then every record, then finish().
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zazid/host/field_definition.h"
#include "zazid/host/result.h"
#include "zazid/host/value.h"

namespace zazid::rfxdump {

struct WriterSettings {
    bool raw = false;      // texts as stored, not decoded
    std::string nullText;  // CSV and TSV: a field without a value
    bool byteOrderMark = false;  // CSV: the text starts with U+FEFF
};

class RecordWriter {
public:
    virtual ~RecordWriter() = default;
    // columns: one distinct name per field (UniqueColumnNames).
    virtual void begin(const std::vector<host::FieldDefinition> &fields,
                       const std::vector<std::string> &columns) = 0;
    virtual void write(const host::Record &record) = 0;
    // Completes the output; the reason when it could not be written whole.
    virtual std::optional<std::string> finish() = 0;
    // Values that the format could not hold as they were and that went out
    // changed, one message each for the user naming the record and the
    // column; empty when every value went out as read.
    virtual std::vector<std::string> alterations() const { return {}; }
};

// The text formats write to an open stream, which stays the caller's.
std::unique_ptr<RecordWriter> MakeCsvWriter(std::FILE *out, WriterSettings settings);
std::unique_ptr<RecordWriter> MakeTsvWriter(std::FILE *out, WriterSettings settings);
std::unique_ptr<RecordWriter> MakeJsonLinesWriter(std::FILE *out, WriterSettings settings);
// A psql script that creates table `table` and loads the records with COPY,
// in one transaction.
std::unique_ptr<RecordWriter> MakePgsqlWriter(std::FILE *out, const std::string &table,
                                              WriterSettings settings);
// An Excel workbook at path with its sheets named after `table`; a new
// sheet after every recordsPerSheet records.
inline constexpr uint32_t kMostRecordsPerSheet = 1048575;  // a sheet's rows less the header
host::Result<std::unique_ptr<RecordWriter>> MakeXlsxWriter(
    const std::string &path, const std::string &table, WriterSettings settings,
    uint32_t recordsPerSheet = kMostRecordsPerSheet);
// SQLite tables come from SqliteDatabase::tableWriter (sqlite_database.h).

// Appends `text` to `json` as a JSON string literal: quotes, backslashes and
// control characters escaped, and bytes that are not UTF-8 replaced by U+FFFD.
void AppendJsonString(std::string &json, std::string_view text);

// Writes `line` to out; false when the stream failed.
bool WriteLine(std::FILE *out, const std::string &line);

}  // namespace zazid::rfxdump
