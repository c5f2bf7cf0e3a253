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
};

// The text formats write to an open stream, which stays the caller's.
std::unique_ptr<RecordWriter> MakeCsvWriter(std::FILE *out, WriterSettings settings);
std::unique_ptr<RecordWriter> MakeTsvWriter(std::FILE *out, WriterSettings settings);
std::unique_ptr<RecordWriter> MakeJsonLinesWriter(std::FILE *out, WriterSettings settings);
// Writes table `table` into a new SQLite database file at path, in one
// transaction that finish() commits.
host::Result<std::unique_ptr<RecordWriter>> MakeSqliteWriter(const std::string &path,
                                                             const std::string &table,
                                                             WriterSettings settings);

// Appends `text` to `json` as a JSON string literal: quotes, backslashes and
// control characters escaped, and bytes that are not UTF-8 replaced by U+FFFD.
void AppendJsonString(std::string &json, std::string_view text);

// Writes `line` to out; false when the stream failed.
bool WriteLine(std::FILE *out, const std::string &line);

}  // namespace zazid::rfxdump
