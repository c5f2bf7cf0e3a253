#include "conversion/delimited_writer.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "conversion/date_texts.h"
#include "conversion/dropped_nuls.h"
#include "conversion/value_text.h"

namespace zazid::rfxdump {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

char *Put(char *at, std::string_view text) { return std::copy(text.begin(), text.end(), at); }

// A record's end, which is one or two bytes: both written on every line,
// in room for two, without the call that Put's copy of a length unknown
// here costs.
class RecordEnd {
public:
    static constexpr size_t kRoom = 2;

    explicit RecordEnd(std::string_view end)
        : first_(end.empty() ? '\0' : end[0]), second_(end.size() > 1 ? end[1] : '\0'),
          size_(std::min(end.size(), kRoom)) {}

    char *put(char *at) const {
        at[0] = first_;
        at[1] = second_;
        return at + size_;
    }

private:
    char first_;
    char second_;
    size_t size_;
};

// A text of at most 16 bytes copied in two pieces of a fixed width, which
// overlap or meet, without a call; a longer one with memcpy.
char *CopyText(char *at, std::string_view text) {
    const char *from = text.data();
    const size_t size = text.size();
    const auto pieces = [&](auto word) {
        std::memcpy(&word, from, sizeof word);
        std::memcpy(at, &word, sizeof word);
        std::memcpy(&word, from + size - sizeof word, sizeof word);
        std::memcpy(at + size - sizeof word, &word, sizeof word);
    };
    if (size > 2 * sizeof(uint64_t)) {
        std::memcpy(at, from, size);
    } else if (size >= sizeof(uint64_t)) {
        pieces(uint64_t{0});
    } else if (size >= sizeof(uint32_t)) {
        pieces(uint32_t{0});
    } else {
        for (size_t i = 0; i < size; ++i) at[i] = from[i];
    }
    return at + size;
}

class DelimitedWriter final : public RecordWriter {
public:
    DelimitedWriter(std::FILE *out, WriterSettings settings, const DelimitedFormat &format)
        : output_(out), settings_(std::move(settings)), format_(format),
          nullField_(NullField(settings_, format_)),
          fieldBound_(std::max(kMostValueTextSize, nullField_.size()) + 1),
          textsChecked_(settings_.spreadsheetSafe || settings_.nullText.has_value()),
          dropsNuls_(!format_.nulRefuser.empty()) {}

    void begin(const std::vector<host::FieldDefinition> &,
               const std::vector<std::string> &columns) override {
        columns_ = columns;
        if (settings_.byteOrderMark) output_.append(kUtf8ByteOrderMark);
        if (!settings_.header) return;
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i > 0) output_.append(format_.separator);
            appendText(columns[i]);
        }
        endLine();
    }

    void writeRow(const BatchRow &row) override {
        writeRows(BatchRows{row.batch, row.row, row.row + 1, row.dates, row.extraIntegers,
                            row.extraIntegers.size()});
    }

    // The lines of up to kRowsPerRoom rows in room asked for once: every
    // field at its longest, with the separator after it (the last one's is
    // taken back) and room for a two-byte record end. The columns' buffers
    // are taken once for all the rows and held in locals: every byte
    // written through `at` could alias them as far as the compiler knows.
    void writeRows(const BatchRows &rows) override {
        planColumns(rows.batch, rows.end);
        const std::span<const ColumnPlan> plan(plan_);
        const std::span<const size_t> texts(textColumns_);
        const char separator = format_.separator;
        const std::string_view nullField = nullField_;
        const RecordEnd recordEnd(format_.recordEnd);
        const std::string_view blankRecord = format_.blankRecord;
        const bool dropsNuls = dropsNuls_;
        const size_t extraPerRow = rows.extraPerRow;
        const bool hasFields = !plan.empty() || extraPerRow > 0;
        const size_t fixedBound = (plan.size() + extraPerRow) * fieldBound_ + blankRecord.size() +
                                  RecordEnd::kRoom;
        const DateTexts &dates = rows.dates;
        const int32_t *extra = rows.extraIntegers.data();
        for (size_t first = rows.first; first < rows.end;) {
            size_t end = std::min(first + kRowsPerRoom, rows.end);
            size_t bound = RunBound(plan, texts, fixedBound, first, end);
            if (bound > kMostRunRoom && end - first > 1) {
                // Long texts: a row at a time, so that the room stays near
                // what is written.
                end = first + 1;
                bound = RunBound(plan, texts, fixedBound, first, end);
            }
            char *at = output_.room(bound);
            for (size_t row = first; row < end; ++row) {
                if (dropsNuls) noteNuls(rows.batch, row, texts);
                char *const lineStart = at;
                for (const ColumnPlan &column : plan) {
                    at = writeField(at, column, row, nullField, dates);
                    *at++ = separator;
                }
                for (size_t i = 0; i < extraPerRow; ++i) {
                    at = WriteInteger(at, *extra++);
                    *at++ = separator;
                }
                if (hasFields) --at;
                if (at == lineStart) at = Put(at, blankRecord);
                at = recordEnd.put(at);
            }
            output_.advance(at);
            output_.lineDone();
            first = end;
        }
    }

    host::Result<void> finish() override { return output_.finish(); }

    std::vector<std::string> alterations() const override {
        std::optional<std::string> dropped = nuls_.message(format_.nulRefuser);
        if (!dropped) return {};
        return {*dropped};
    }

private:
    // A field without a value as the line shows it: the format's own, or
    // the --null text written as a text would be.
    static std::string NullField(const WriterSettings &settings, const DelimitedFormat &format) {
        if (!settings.nullText) return std::string(format.defaultNull);
        if (settings.nullText->empty()) return {};
        std::string field(EncodedTextBound(settings.nullText->size()), '\0');
        field.resize(static_cast<size_t>(format.writeText(field.data(), *settings.nullText) - field.data()));
        return field;
    }

    static constexpr size_t kRowsPerRoom = 64;
    static constexpr size_t kMostRunRoom = 64 * 1024;

    // What writing a column's values needs from the batch, taken once per
    // call instead of once per value.
    struct ColumnPlan {
        host::FieldKind kind = host::FieldKind::Other;
        const uint8_t *present = nullptr;
        const double *numbers = nullptr;
        const int32_t *integers = nullptr;
        const char *text = nullptr;
        const size_t *textEnds = nullptr;
        // Null where the batch carries none, or where every text is checked
        // (textsChecked_): no text then goes out unscanned.
        const uint8_t *textTraits = nullptr;

        size_t textStart(size_t row) const { return row == 0 ? 0 : textEnds[row - 1]; }
        size_t textSize(size_t row) const { return textEnds[row] - textStart(row); }
    };

    // The room the lines of the rows from `first` to `end` need at most: a
    // text column's bytes over them are the distance between two ends.
    static size_t RunBound(std::span<const ColumnPlan> plan, std::span<const size_t> texts,
                           size_t fixedBound, size_t first, size_t end) {
        const size_t count = end - first;
        size_t bound = count * fixedBound;
        for (const size_t text : texts) {
            const ColumnPlan &column = plan[text];
            bound += EncodedTextsBound(column.textEnds[end - 1] - column.textStart(first), count);
        }
        return bound;
    }

    // The plan of every column of the batch for its rows up to `end`, and
    // which of them are texts, whose lengths a line's room adds up.
    void planColumns(const host::RecordBatch &batch, size_t end) {
        plan_.clear();
        textColumns_.clear();
        for (const host::ColumnValues &column : batch.columns) {
            if (column.kind == host::FieldKind::Text) textColumns_.push_back(plan_.size());
            const bool traits = column.textTraits.size() >= end && !textsChecked_;
            plan_.push_back({column.kind, column.present.data(), column.numbers.data(),
                             column.integers.data(), column.text.data(), column.textEnds.data(),
                             traits ? column.textTraits.data() : nullptr});
        }
    }

    char *writeField(char *at, const ColumnPlan &column, size_t row, std::string_view nullField,
                     const DateTexts &dates) {
        if (column.present[row] == 0) return Put(at, nullField);
        switch (column.kind) {
            case host::FieldKind::Number: return WriteNumber(at, column.numbers[row]);
            case host::FieldKind::Date: return dates.write(at, column.integers[row]);
            case host::FieldKind::Integer: return WriteInteger(at, column.integers[row]);
            case host::FieldKind::Text: break;
            case host::FieldKind::Other: return at;
        }
        const std::string_view text(column.text + column.textStart(row), column.textSize(row));
        // A plain text goes out as it is, unscanned; an empty one has the
        // format's own form.
        if (!text.empty() && column.textTraits != nullptr &&
            (column.textTraits[row] & host::kTextPlain) != 0) {
            return CopyText(at, text);
        }
        return writeText(at, text);
    }

    // A text or a name with --spreadsheet-safe's quote where it needs one,
    // kept apart from the --null text; in at most EncodedTextBound(size).
    char *writeText(char *at, std::string_view text) {
        if (!textsChecked_) return format_.writeText(at, text);
        if (settings_.spreadsheetSafe && StartsFormula(text)) {
            guarded_.assign(1, '\'');
            guarded_.append(text);
            text = guarded_;
        }
        if (settings_.nullText && text == *settings_.nullText) return format_.writeNullLookalike(at, text);
        return format_.writeText(at, text);
    }

    // Spreadsheets run a cell that begins so as a formula (or, with TAB and
    // CR, after the blanks they skip).
    static bool StartsFormula(std::string_view text) {
        return !text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos;
    }

    // The NULs that writeText leaves out of a batch row's texts, counted; a
    // plain text holds none.
    void noteNuls(const host::RecordBatch &batch, size_t row, std::span<const size_t> texts) {
        for (const size_t field : texts) {
            const host::ColumnValues &column = batch.columns[field];
            if (column.present[row] == 0 || IsPlainColumnText(column, row)) continue;
            noteNuls(column.textAt(row), batch.info[row].number, field);
        }
    }

    void noteNuls(std::string_view text, uint64_t recordNumber, size_t field) {
        if (text.empty() || std::memchr(text.data(), '\0', text.size()) == nullptr) return;
        const auto count = static_cast<uint64_t>(std::count(text.begin(), text.end(), '\0'));
        nuls_.note(count, recordNumber, field < columns_.size() ? columns_[field] : std::string());
    }

    void appendText(std::string_view text) {
        output_.advance(writeText(output_.room(EncodedTextBound(text.size())), text));
    }

    void endLine() {
        output_.append(format_.recordEnd);
        output_.lineDone();
    }

    OutputBuffer output_;
    WriterSettings settings_;
    DelimitedFormat format_;
    std::string nullField_;
    size_t fieldBound_;      // the most bytes of a field other than a text, with its separator
    // Whether a text may need --spreadsheet-safe's quote or differ from
    // the --null text: none then goes out unscanned.
    bool textsChecked_;
    std::string guarded_;    // a text with the quote --spreadsheet-safe puts before it
    bool dropsNuls_;         // the format leaves NULs out of texts, and they are counted
    std::vector<std::string> columns_;
    DroppedNuls nuls_;
    std::vector<ColumnPlan> plan_;  // of the batch being written
    std::vector<size_t> textColumns_;  // the places in plan_ of the text columns
};

}  // namespace

std::unique_ptr<RecordWriter> MakeDelimitedWriter(std::FILE *out, const WriterSettings &settings,
                                                  const DelimitedFormat &format) {
    return std::make_unique<DelimitedWriter>(out, settings, format);
}

}  // namespace zazid::rfxdump
