// A psql script that makes and fills one PostgreSQL table:
//
//   \set ON_ERROR_STOP on
//   SET client_encoding = 'UTF8';
//   BEGIN;
//   DROP TABLE IF EXISTS "contacts";   (with --drop-existing)
//   CREATE TABLE "contacts" (...);
//   COPY "contacts" ("NAME", ...) FROM stdin;
//   ...one line per record in COPY's text format...
//   \.
//   COMMIT;
//
// psql stops at the first error whatever its own settings, so that after a
// failed CREATE or COPY it never reads the data lines as SQL. Values go in
// through COPY's text format: \N for no value, backslash, tab, newline and
// carriage return escaped, numbers in their shortest exact form with
// 'NaN', 'Infinity' and '-Infinity', dates as YYYY-MM-DD (a year before 1
// as "BC"). PostgreSQL's text cannot hold a NUL character: each is dropped
// and counted, and the writer reports where. With raw texts the columns
// are bytea and each text is written in bytea's hex form.
#include <cmath>

#include "zazid/host/julian_date.h"

#include "conversion/copy_escape.h"
#include "conversion/date_texts.h"
#include "conversion/dropped_nuls.h"
#include "conversion/output_buffer.h"
#include "conversion/record_writer.h"
#include "conversion/sql_text.h"
#include "conversion/table_schema.h"
#include "conversion/value_text.h"

namespace zazid::rfxdump {
namespace {

constexpr std::string_view kNoValue = "\\N";
constexpr std::string_view kEndOfData = "\\.\n";
// The escaped bytes, and NUL, which is left out.
constexpr CharacterSet kNeedsCopyEscape(std::string_view("\\\t\n\r\0", 5));
constexpr char kHexDigits[] = "0123456789abcdef";
constexpr int kHexDigitBits = 4;
constexpr unsigned kLowNibble = 0xF;
constexpr int64_t kFirstYearAnnoDomini = 1;
constexpr int64_t kLastFourDigitYear = 9999;
constexpr int kYearDigits = 4;
constexpr size_t kPlainDateLength = 10;  // YYYY-MM-DD

// text in COPY's text format; returns how many NUL characters it dropped.
uint64_t AppendCopyText(std::string &out, std::string_view text) {
    if (!kNeedsCopyEscape.anyIn(text)) {
        out += text;
        return 0;
    }
    uint64_t dropped = 0;
    for (const char c : text) {
        if (c == '\0') {
            ++dropped;
        } else {
            AppendCopyEscaped(out, c);
        }
    }
    return dropped;
}

// bytea's hex form "\x4142", its backslash doubled for COPY.
void AppendCopyBytea(std::string &out, std::string_view bytes) {
    out += "\\\\x";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        out += kHexDigits[byte >> kHexDigitBits];
        out += kHexDigits[byte & kLowNibble];
    }
}

void AppendPostgresNumber(std::string &out, double number) {
    if (std::isnan(number)) {
        out += "NaN";
    } else if (std::isinf(number)) {
        out += number > 0 ? "Infinity" : "-Infinity";
    } else {
        AppendNumber(out, number);
    }
}

// PostgreSQL counts years without a year 0 (ISO year 0 is 1 BC) and writes
// years past 9999 without a sign.
void AppendPostgresDate(std::string &out, const host::CalendarDate &date) {
    if (date.year >= kFirstYearAnnoDomini && date.year <= kLastFourDigitYear) {
        AppendIsoDate(out, date);
        return;
    }
    const bool beforeChrist = date.year < kFirstYearAnnoDomini;
    std::string year = std::to_string(beforeChrist ? kFirstYearAnnoDomini - date.year : date.year);
    if (year.size() < kYearDigits) year.insert(0, kYearDigits - year.size(), '0');
    const std::string monthDay = host::FormatIsoDate({kFirstYearAnnoDomini, date.month, date.day});
    out += year;
    out += monthDay.substr(kYearDigits);  // "-MM-DD"
    if (beforeChrist) out += " BC";
}

class PgsqlWriter final : public RecordWriter {
public:
    PgsqlWriter(std::FILE *out, std::string table, WriterSettings settings)
        : output_(out), table_(PostgresName(table)), settings_(std::move(settings)) {}

    void begin(const std::vector<host::FieldDefinition> &fields,
               const std::vector<std::string> &columns) override {
        columns_ = PostgresColumnNames(columns);
        std::string text = "\\set ON_ERROR_STOP on\nSET client_encoding = 'UTF8';\nBEGIN;\n";
        if (settings_.dropExisting) {
            text += "DROP TABLE IF EXISTS " + QuotedIdentifier(table_) + ";\n";
        }
        text +=
            CreateTableStatement(SqlDialect::Postgres, {table_, fields, columns_, settings_.raw});
        text += ";\nCOPY " + QuotedIdentifier(table_) + " " +
                (columns_.empty() ? std::string() : ColumnList(columns_) + " ") + "FROM stdin;\n";
        output_.append(text);
        output_.lineDone();
    }

    void writeRow(const BatchRow &row) override {
        std::string &line = line_;
        line.clear();
        const std::vector<host::ColumnValues> &columns = row.batch.columns;
        size_t field = 0;
        for (; field < columns.size() && field < columns_.size(); ++field) {
            if (field > 0) line += '\t';
            appendColumnValue(line, row, field);
        }
        for (size_t i = 0; i < row.extraIntegers.size() && field < columns_.size(); ++i, ++field) {
            if (field > 0) line += '\t';
            AppendInteger(line, row.extraIntegers[i]);
        }
        line += '\n';
        output_.append(line);
        output_.lineDone();
    }

    host::Result<void> finish() override {
        output_.append(kEndOfData);
        output_.append("COMMIT;\n");
        return output_.finish();
    }

    std::vector<std::string> alterations() const override {
        std::optional<std::string> dropped = nuls_.message("PostgreSQL");
        if (!dropped) return {};
        return {*dropped};
    }

private:
    // bytes: the stored ones when raw, else the UTF-8.
    void appendText(std::string &line, std::string_view bytes, uint64_t recordNumber,
                    size_t field) {
        if (settings_.raw) {
            AppendCopyBytea(line, bytes);
        } else if (const uint64_t dropped = AppendCopyText(line, bytes); dropped > 0) {
            nuls_.note(dropped, recordNumber, columns_[field]);
        }
    }

    // The value of a batch row's field.
    void appendColumnValue(std::string &line, const BatchRow &row, size_t field) {
        const host::ColumnValues &column = row.batch.columns[field];
        if (column.present[row.row] == 0) {
            line += kNoValue;
            return;
        }
        switch (column.kind) {
            case host::FieldKind::Text:
                appendText(line, column.textAt(row.row), row.batch.info[row.row].number, field);
                return;
            case host::FieldKind::Number:
                AppendPostgresNumber(line, column.numbers[row.row]);
                return;
            case host::FieldKind::Date:
                appendColumnDate(line, row.dates, column.integers[row.row]);
                return;
            case host::FieldKind::Integer:
                AppendInteger(line, column.integers[row.row]);
                return;
            case host::FieldKind::Other:
                break;
        }
        line += kNoValue;
    }

    // A date of the years 1 to 9999 is the date table's text; any other is
    // spelt from its calendar day.
    static void appendColumnDate(std::string &line, const DateTexts &dates, int32_t dayNumber) {
        const size_t start = line.size();
        dates.append(line, dayNumber);
        const std::string_view text = std::string_view(line).substr(start);
        if (text.size() == kPlainDateLength && !text.starts_with("0000")) return;
        line.resize(start);
        AppendPostgresDate(line, host::CalendarDateFromJulianDay(int64_t{dates.dateBase()} + dayNumber));
    }

    OutputBuffer output_;
    std::string line_;  // the record being written
    std::string table_;
    WriterSettings settings_;
    std::vector<std::string> columns_;
    DroppedNuls nuls_;
};

}  // namespace

host::Result<std::unique_ptr<RecordWriter>> MakePgsqlWriter(const WriterTarget &target,
                                                            const WriterSettings &settings) {
    return std::unique_ptr<RecordWriter>(
        std::make_unique<PgsqlWriter>(target.stream, target.table, settings));
}

}  // namespace zazid::rfxdump
