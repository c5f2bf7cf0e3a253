// HTML: one XHTML 5 document per database, which an XML parser reads as
// well as a browser. Its head holds the input's name as the title and its
// facts as <meta> items (the table, the rows and columns, each column's
// name, the code page, the damaged values); its body a small table of the
// field definitions (name, kind, width), then the records in one table,
// a <tr data-record="N"> per record, N its number in file order. Numbers
// and dates are spelt as in the other formats; texts go whole, their line
// breaks kept; a damaged value is an empty <td class="damaged"> whose title
// says what is wrong. Every text is escaped as xml_text.h says.
//
// The head states the rows and damaged values, which a pass over the
// records counts beside the conversion (DocumentFacts::census). Until that
// count is in, the rows are held in memory, at most kMostHeldBytes of
// them; past that the writer waits for the count. Memory does not grow
// with the records beyond that bound.
#include <charconv>
#include <chrono>
#include <cstring>

#include "conversion/date_texts.h"
#include "conversion/held_output.h"
#include "conversion/html_opening.h"
#include "conversion/record_writer.h"
#include "conversion/value_text.h"
#include "conversion/xml_text.h"

namespace zazid::rfxdump {
namespace {

constexpr size_t kMostHeldBytes = 16 * 1024 * 1024;

constexpr std::string_view kRowStart = "<tr data-record=\"";
constexpr std::string_view kRowStartEnd = "\">";
constexpr std::string_view kRowEnd = "</tr>\n";
constexpr size_t kMostRecordNumberSize = 20;  // the digits of any uint64_t
constexpr size_t kMostRowMarkup =
    kRowStart.size() + kMostRecordNumberSize + kRowStartEnd.size() + kRowEnd.size();
constexpr std::string_view kCellStart = "<td>";
constexpr std::string_view kCellEnd = "</td>";
constexpr size_t kMostCellSize = kCellStart.size() + kMostValueTextSize + kCellEnd.size();

char *Put(char *at, std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

char *PutRowStart(char *at, uint64_t number) {
    at = Put(at, kRowStart);
    at = std::to_chars(at, at + kMostRecordNumberSize, number).ptr;
    return Put(at, kRowStartEnd);
}

// A text cell's content: a plain text that holds no markup character as
// it is, any other escaped.
[[gnu::always_inline]] inline char *PutText(char *at, const host::ColumnValues &column,
                                            size_t row) {
    const std::string_view text = column.textAt(row);
    if (IsPlainColumnText(column, row) && IsPlainXmlContent(text)) {
        if (!text.empty()) std::memcpy(at, text.data(), text.size());
        return at + text.size();
    }
    return WriteXmlText(at, text, XmlPlace::Content);
}

// The most bytes a text cell's content takes beyond kMostCellSize.
size_t TextBound(const host::ColumnValues &column, size_t row) {
    if (column.kind != host::FieldKind::Text) return 0;
    return kMostXmlTextGrowth * (column.textEnds[row] - (row == 0 ? 0 : column.textEnds[row - 1]));
}

// A value's cell, in at most kMostCellSize + TextBound bytes; inline in the
// loop over a run's rows, as it was written there.
[[gnu::always_inline]] inline char *PutCell(char *at, const host::ColumnValues &column, size_t row,
                                            const DateTexts &dates) {
    at = Put(at, kCellStart);
    if (column.kind == host::FieldKind::Text && column.present[row] != 0) {
        at = PutText(at, column, row);
    } else {
        at = WriteColumnNumber(at, column, row, dates);
    }
    return Put(at, kCellEnd);
}

class HtmlWriter final : public RecordWriter {
public:
    HtmlWriter(std::FILE *out, DocumentFacts facts) : output_(out), facts_(std::move(facts)) {}

    void begin(const std::vector<host::FieldDefinition> &fields,
               const std::vector<std::string> &columns) override {
        fields_ = fields;
        columns_ = columns;
        if (!output_.holding()) writeOpening();
    }

    void writeRow(const BatchRow &row) override {
        if (!row.damaged.empty()) {
            writeDamagedRow(row);
            return;
        }
        writeRows(BatchRows{row.batch, row.row, row.row + 1, row.dates, row.extraIntegers,
                            row.extraIntegers.size()});
    }

    // Each row in room asked for once: every cell at its longest; rows with
    // damaged values go one by one.
    void writeRows(const BatchRows &rows) override {
        if (!rows.damaged.empty()) {
            writeRowsWithDamage(rows);
            return;
        }
        if (output_.holding()) lookForCount();
        OutputBuffer &output = output_.buffer();
        const std::vector<host::ColumnValues> &columns = rows.batch.columns;
        const size_t fixedBound =
            kMostRowMarkup + (columns.size() + rows.extraPerRow) * kMostCellSize;
        const int32_t *extra = rows.extraIntegers.data();
        for (size_t row = rows.first; row < rows.end; ++row) {
            size_t bound = fixedBound;
            for (const host::ColumnValues &column : columns) bound += TextBound(column, row);
            char *at = PutRowStart(output.room(bound), rows.batch.info[row].number);
            for (const host::ColumnValues &column : columns) {
                at = PutCell(at, column, row, rows.dates);
            }
            for (size_t i = 0; i < rows.extraPerRow; ++i) {
                at = Put(WriteInteger(Put(at, kCellStart), *extra++), kCellEnd);
            }
            output.advance(Put(at, kRowEnd));
            output.lineDone();
        }
    }

    host::Result<void> finish() override {
        if (!openingWritten_) writeOpening();
        output_.buffer().append(kHtmlClosing);
        host::Result<void> written = output_.finish();
        if (countFailure_) return *countFailure_;
        return written;
    }

private:
    // Writes the opening once the count is in, or when the held rows reach
    // their bound. A count that would be made only when asked for (no
    // thread could be started) is made now.
    void lookForCount() {
        const bool in =
            facts_.census.wait_for(std::chrono::seconds(0)) != std::future_status::timeout;
        if (in || output_.heldBytes() >= kMostHeldBytes) writeOpening();
    }

    // Writes the opening, which waits for the count, before the rows held
    // until now.
    void writeOpening() {
        openingWritten_ = true;
        const host::Result<RecordCensus> &census = facts_.census.get();
        if (!census) {
            countFailure_ = host::Error{census.error().code,
                                        "cannot count the records: " + census.error().message};
            output_.release({});
            return;
        }
        output_.release(HtmlOpening(facts_, *census, fields_, columns_));
    }

    // A row with damaged values, each an empty cell whose title says what
    // is wrong with it.
    void writeDamagedRow(const BatchRow &row) {
        if (output_.holding()) lookForCount();
        OutputBuffer &output = output_.buffer();
        output.advance(PutRowStart(output.room(kMostRowMarkup), row.batch.info[row.row].number));
        std::span<const host::DamagedValue> damaged = row.damaged;
        for (size_t field = 0; field < row.batch.columns.size(); ++field) {
            while (!damaged.empty() && damaged.front().field < field) damaged = damaged.subspan(1);
            if (!damaged.empty() && damaged.front().field == field) {
                appendDamagedCell(damaged.front().damage.reason);
                continue;
            }
            const host::ColumnValues &column = row.batch.columns[field];
            char *at = output.room(kMostCellSize + TextBound(column, row.row));
            output.advance(PutCell(at, column, row.row, row.dates));
        }
        for (const int32_t integer : row.extraIntegers) {
            output.advance(
                Put(WriteInteger(Put(output.room(kMostCellSize), kCellStart), integer), kCellEnd));
        }
        output.append(kRowEnd);
        output.lineDone();
    }

    void appendDamagedCell(host::Damage reason) {
        escaped_ = "<td class=\"damaged\" title=\"";
        AppendXmlText(escaped_, host::DamageSentence(reason), XmlPlace::Attribute);
        escaped_ += "\"></td>";
        output_.buffer().append(escaped_);
    }

    HeldOutput output_;  // holds the rows until the opening is written
    DocumentFacts facts_;
    std::vector<host::FieldDefinition> fields_;
    std::vector<std::string> columns_;
    bool openingWritten_ = false;
    // Why the head could not be made; the document is then incomplete.
    std::optional<host::Error> countFailure_;
    std::string escaped_;  // a damaged cell as it goes out
};

}  // namespace

host::Result<std::unique_ptr<RecordWriter>> MakeHtmlWriter(const WriterTarget &target,
                                                           const WriterSettings &) {
    return std::unique_ptr<RecordWriter>(
        std::make_unique<HtmlWriter>(target.stream, target.document));
}

}  // namespace zazid::rfxdump
