// An Excel workbook written in constant-memory mode (each row goes to disk
// as soon as the next one starts): a header row of the column names, then
// one row per record. Numbers and integers are number cells, dates are date
// cells shown as yyyy-mm-dd, texts are string cells, so a text that starts
// with "=" stays text and never becomes a formula. A field without a value
// (and an empty text, which a cell cannot tell apart) is an empty cell.
//
// What a sheet cannot hold:
// - more rows than a sheet has: the records go on in a next sheet, named
//   after the first with " (2)", " (3)", ..., each with the header row;
// - a text longer than a cell holds (32 767 characters, counted as UTF-16
//   units as Excel counts them): cut at that length, reported as an
//   alteration with its record and column;
// - NUL characters: left out, counted and reported;
// - a text that holds a run like _x0041_, which Excel would read as an
//   escape: its underscore written as _x005F_, so Excel shows the text; where
//   those escapes take the text past a cell's length, it is cut there too;
// - numbers that are not finite: the text NaN, Infinity or -Infinity;
// - numbers that the library's 16 digits do not give back: their shortest
//   text that does, put into the sheets' XML on its way to the library's
//   scratch files (xlsx_number_cells.h);
// - dates before 1 March 1900 (where the sheet's day numbers count a 29
//   February 1900 that readers other than Excel do not) or after 9999:
//   their ISO text.
#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "conversion/counted.h"
#include "conversion/date_texts.h"
#include "conversion/dropped_nuls.h"
#include "conversion/record_writer.h"
#include "conversion/value_text.h"
#include "conversion/xlsx_number_cells.h"
#include "zazid/host/julian_date.h"

namespace zazid::rfxdump {
namespace {

constexpr size_t kMostCellUnits = 32767;
constexpr size_t kMostSheetNameCharacters = 31;
constexpr int64_t kFirstSheetYear = 1900;
constexpr int64_t kLastSheetYear = 9999;
// The day numbers of a sheet count a 29 February 1900 that never was, so
// readers that count real days put the dates before it a day early.
constexpr int kFirstMonthAfterPhantomDay = 3;
constexpr const char *kDateFormat = "yyyy-mm-dd";
constexpr const char *kReservedSheetName = "history";  // Excel keeps it for itself
// Cut texts are listed one by one up to this many per workbook.
constexpr size_t kMostListedCuts = 10;

host::Error WorkbookFailure(std::string message) {
    return host::Error{host::ErrorCode::CannotWrite, std::move(message)};
}
// The share of a conversion that zipping the workbook takes, as measured.
constexpr double kZipShare = 0.5;
constexpr unsigned char kFirstOfFourBytes = 0xF0;
constexpr unsigned char kContinuationMask = 0xC0;
constexpr unsigned char kContinuationBits = 0x80;

// Whether every reader of a sheet takes the date's day number for this date:
// from 1 March 1900 to the year 9999.
bool IsSheetDate(const host::CalendarDate &date) {
    if (date.year == kFirstSheetYear) return date.month >= kFirstMonthAfterPhantomDay;
    return date.year > kFirstSheetYear && date.year <= kLastSheetYear;
}

bool StartsCharacter(char c) {
    return (static_cast<unsigned char>(c) & kContinuationMask) != kContinuationBits;
}

// The UTF-16 units of the character that starts with `lead`: two past U+FFFF.
size_t CharacterUnits(char lead) {
    return static_cast<unsigned char>(lead) >= kFirstOfFourBytes ? 2 : 1;
}

// How much of a text a cell holds: `bytes`, the length of the longest start
// of the text that takes at most kMostCellUnits UTF-16 units, and `units`,
// what the whole text takes.
struct CellCut {
    size_t bytes = 0;
    size_t units = 0;
};

CellCut MeasureForCell(std::string_view utf8) {
    CellCut cut{utf8.size(), 0};
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (!StartsCharacter(utf8[i])) continue;
        const size_t units = CharacterUnits(utf8[i]);
        const bool firstThatDoesNotFit =
            cut.units + units > kMostCellUnits && cut.bytes == utf8.size();
        if (firstThatDoesNotFit) cut.bytes = i;
        cut.units += units;
    }
    return cut;
}

// A text as a cell holds it. Excel reads _xHHHH_ in a text as the character
// U+HHHH (the library writes control characters so); a text that holds such
// a run itself keeps it by writing its underscore as _x005F_. The library
// counts those escapes in the cell's length, so the text is cut where what
// is written would pass kMostCellUnits; `cut` says whether it was.
struct CellText {
    std::string text;
    bool cut = false;
    size_t keptUnits = 0;  // of the text given, in what was kept
};

CellText WithLiteralEscapes(const std::string &text) {
    constexpr size_t kEscapeLength = 7;  // _xHHHH_
    constexpr size_t kHexDigitsInEscape = 4;
    constexpr std::string_view kEscapedUnderscore = "_x005F_";
    CellText cell;
    size_t units = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool escapeLike =
            text[i] == '_' && i + kEscapeLength <= text.size() && text[i + 1] == 'x' &&
            text[i + kEscapeLength - 1] == '_' &&
            std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i + 2),
                        text.begin() + static_cast<std::ptrdiff_t>(i + 2 + kHexDigitsInEscape),
                        [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
        const size_t added = escapeLike ? kEscapedUnderscore.size()
                             : StartsCharacter(text[i]) ? CharacterUnits(text[i])
                                                        : 0;
        if (units + added > kMostCellUnits) {
            cell.cut = true;
            return cell;
        }
        units += added;
        if (StartsCharacter(text[i])) cell.keptUnits += CharacterUnits(text[i]);
        if (escapeLike) {
            cell.text += kEscapedUnderscore;
        } else {
            cell.text += text[i];
        }
    }
    return cell;
}

// The sheet name from the table's name: the characters Excel refuses
// replaced, at most kMostSheetNameCharacters with room for the suffix.
std::string SheetName(const std::string &table, size_t sheetNumber) {
    std::string suffix;  // step by step, which GCC's -O3 restrict check accepts
    if (sheetNumber > 1) {
        suffix = " (";
        suffix += std::to_string(sheetNumber);
        suffix += ')';
    }
    std::string name;
    size_t characters = 0;
    for (const char c : table) {
        const bool starts = StartsCharacter(c);
        if (starts && characters + suffix.size() == kMostSheetNameCharacters) break;
        if (starts) ++characters;
        const bool refused = std::string_view("[]:*?/\\'").find(c) != std::string_view::npos ||
                             static_cast<unsigned char>(c) < ' ';
        name += refused ? '_' : c;
    }
    if (name.empty()) name = "data";
    if (AsciiLowerCase(name) == kReservedSheetName) name += '_';
    return name + suffix;
}

class XlsxWriter final : public RecordWriter {
public:
    XlsxWriter(lxw_workbook *workbook, std::string table, uint32_t recordsPerSheet)
        : workbook_(workbook), table_(std::move(table)),
          recordsPerSheet_(recordsPerSheet) {
        dateFormat_ = workbook_add_format(workbook_);
        format_set_num_format(dateFormat_, kDateFormat);
        headerFormat_ = workbook_add_format(workbook_);
        format_set_bold(headerFormat_);
        blankFormat_ = workbook_add_format(workbook_);
    }

    ~XlsxWriter() override {
        if (workbook_ != nullptr) workbook_close(workbook_);
    }

    void begin(const std::vector<host::FieldDefinition> &,
               const std::vector<std::string> &columns) override {
        columns_ = columns;
    }

    void writeRow(const BatchRow &row) override {
        if (failure_) return;
        if (sheet_ == nullptr || rowsInSheet_ == recordsPerSheet_) startSheet();
        if (failure_) return;
        ++rowsInSheet_;
        bool wroteCell = false;
        const std::vector<host::ColumnValues> &values = row.batch.columns;
        size_t field = 0;
        for (; field < values.size() && field < columns_.size(); ++field) {
            wroteCell = writeCell(row, field) || wroteCell;
        }
        for (size_t i = 0; i < row.extraIntegers.size() && field < columns_.size(); ++i, ++field) {
            writeInteger(field, row.extraIntegers[i]);
            wroteCell = true;
        }
        // A row with no cell is not in the sheet at all, so a record whose
        // values are all empty holds its row with a blank first cell (the
        // library writes a blank cell only when it carries a format).
        if (!wroteCell && !columns_.empty()) {
            check(worksheet_write_blank(sheet_, this->row(), column(0), blankFormat_));
        }
    }

    // The sheets go out as the records come, and are zipped into the
    // workbook at the end: about as long again as the records took.
    FinishPhase finishPhase() const override { return {kZipShare, "writing the workbook"}; }

    host::Result<void> finish() override {
        if (!failure_ && sheet_ == nullptr) startSheet();  // a header even without records
        const lxw_error closed = workbook_close(workbook_);
        workbook_ = nullptr;
        if (!failure_ && closed != LXW_NO_ERROR) {
            failure_ =
                WorkbookFailure(std::string("cannot write the workbook: ") + lxw_strerror(closed));
        }
        if (!failure_) {
            if (host::Result<void> rewritten = numbers_.result(); !rewritten) {
                failure_ = WorkbookFailure("cannot write the workbook's numbers: " +
                                           rewritten.error().message);
            }
        }
        if (failure_) return *failure_;
        return {};
    }

    std::vector<std::string> alterations() const override {
        std::vector<std::string> messages = cuts_;
        if (std::optional<std::string> dropped = nuls_.message("a workbook")) {
            messages.push_back(*dropped);
        }
        if (cutCount_ > cuts_.size()) {
            messages.push_back(Counted(cutCount_ - cuts_.size(), "more text", "more texts") +
                               " cut to " + std::to_string(kMostCellUnits) +
                               " characters, not listed");
        }
        return messages;
    }

private:
    void startSheet() {
        const std::string name = SheetName(table_, ++sheets_);
        sheet_ = workbook_add_worksheet(workbook_, name.c_str());
        if (sheet_ == nullptr) {
            failure_ = WorkbookFailure("cannot add the sheet \"" + name + "\" to the workbook");
            return;
        }
        rowsInSheet_ = 0;
        for (size_t i = 0; i < columns_.size(); ++i) {
            check(worksheet_write_string(sheet_, 0, column(i), cellText(columns_[i]).c_str(),
                                         headerFormat_));
        }
    }

    static lxw_col_t column(size_t field) { return static_cast<lxw_col_t>(field); }
    lxw_row_t row() const { return static_cast<lxw_row_t>(rowsInSheet_); }

    // A name as a cell holds it (column names are short; this only guards).
    static std::string cellText(const std::string &text) {
        return text.substr(0, MeasureForCell(text).bytes);
    }

    // Every kind of value has its own case, so a new kind cannot pass unwritten.
    // Returns whether a cell was written (an empty value leaves none).
    bool writeCell(const BatchRow &row, size_t field) {
        const host::ColumnValues &values = row.batch.columns[field];
        if (values.present[row.row] == 0) return false;
        switch (values.kind) {
            case host::FieldKind::Text:
                return writeText(row.batch.info[row.row].number, field, values.textAt(row.row));
            case host::FieldKind::Number:
                writeNumber(field, values.numbers[row.row]);
                return true;
            case host::FieldKind::Date:
                writeDate(field, host::CalendarDateFromJulianDay(int64_t{row.dates.dateBase()} +
                                                                 values.integers[row.row]));
                return true;
            case host::FieldKind::Integer:
                writeInteger(field, values.integers[row.row]);
                return true;
            case host::FieldKind::Other:
                break;
        }
        return false;
    }

    bool writeText(uint64_t recordNumber, size_t field, std::string_view utf8) {
        if (utf8.empty()) return false;
        const bool plain = utf8.find_first_of(std::string_view("\0_", 2)) == std::string::npos;
        const CellCut cut = MeasureForCell(utf8);
        if (plain && cut.bytes == utf8.size()) {
            text_.assign(utf8);
            check(worksheet_write_string(sheet_, row(), column(field), text_.c_str(), nullptr));
            return true;
        }
        std::string kept(utf8.substr(0, cut.bytes));
        if (const uint64_t dropped = EraseNuls(kept); dropped > 0) {
            nuls_.note(dropped, recordNumber, columns_[field]);
        }
        const CellText cell = WithLiteralEscapes(kept);
        if (cell.cut) {
            noteEscapesCut(recordNumber, field, cut.units, cell.keptUnits);
        } else if (cut.bytes < utf8.size()) {
            noteCut(recordNumber, field, cut.units);
        }
        check(worksheet_write_string(sheet_, row(), column(field), cell.text.c_str(), nullptr));
        return !cell.text.empty();  // an empty string writes no cell
    }

    void writeInteger(size_t field, int32_t integer) {
        check(worksheet_write_number(sheet_, row(), column(field), integer, nullptr));
    }

    void writeNumber(size_t field, double number) {
        if (std::isfinite(number)) {
            check(worksheet_write_number(sheet_, row(), column(field), number, nullptr));
            if (!SixteenDigitsReadBack(number) && !failure_) {
                host::Result<void> noted = numbers_.note(sheet_, static_cast<uint32_t>(sheets_), row(),
                                                         static_cast<uint32_t>(field), number);
                if (!noted) failure_ = noted.error();
            }
            return;
        }
        const char *text = std::isnan(number) ? "NaN" : number > 0 ? "Infinity" : "-Infinity";
        check(worksheet_write_string(sheet_, row(), column(field), text, nullptr));
    }

    void writeDate(size_t field, const host::CalendarDate &date) {
        if (!IsSheetDate(date)) {
            std::string iso;
            AppendIsoDate(iso, date);
            check(worksheet_write_string(sheet_, row(), column(field), iso.c_str(), nullptr));
            return;
        }
        lxw_datetime day = {static_cast<int>(date.year), date.month, date.day, 0, 0, 0};
        check(worksheet_write_datetime(sheet_, row(), column(field), &day, dateFormat_));
    }

    void noteCut(uint64_t recordNumber, size_t field, size_t units) {
        if (++cutCount_ > kMostListedCuts) return;
        cuts_.push_back("record " + std::to_string(recordNumber) + ", column " + columns_[field] +
                        ": a text of " + std::to_string(units) + " characters cut to " +
                        std::to_string(kMostCellUnits) + ", the most an Excel cell holds");
    }

    // A text that fits a cell but not with its _xHHHH_ runs escaped.
    void noteEscapesCut(uint64_t recordNumber, size_t field, size_t units, size_t kept) {
        if (++cutCount_ > kMostListedCuts) return;
        cuts_.push_back("record " + std::to_string(recordNumber) + ", column " + columns_[field] +
                        ": a text of " + std::to_string(units) + " characters cut to " +
                        std::to_string(kept) + ", as its runs like _x0041_ are written escaped (" +
                        "_x005F_x0041_) and an Excel cell holds " + std::to_string(kMostCellUnits));
    }

    void check(lxw_error error) {
        if (error != LXW_NO_ERROR && !failure_) {
            failure_ =
                WorkbookFailure(std::string("cannot write the workbook: ") + lxw_strerror(error));
        }
    }

    lxw_workbook *workbook_;
    std::string table_;
    uint32_t recordsPerSheet_;
    lxw_format *dateFormat_ = nullptr;
    lxw_format *headerFormat_ = nullptr;
    lxw_format *blankFormat_ = nullptr;  // no properties: holds an empty record's row
    lxw_worksheet *sheet_ = nullptr;
    size_t sheets_ = 0;
    uint32_t rowsInSheet_ = 0;  // records in the current sheet
    std::vector<std::string> columns_;
    std::string text_;  // a text cell's, ended by a NUL for the library
    std::vector<std::string> cuts_;
    size_t cutCount_ = 0;
    DroppedNuls nuls_;
    NumberCells numbers_;  // whose texts are put right as the library writes the sheets
    std::optional<host::Error> failure_;
};

}  // namespace

host::Result<std::unique_ptr<RecordWriter>> MakeXlsxWriter(const WriterTarget &target,
                                                           const WriterSettings &settings) {
    return MakeXlsxWriter(target, settings, kMostRecordsPerSheet);
}

host::Result<std::unique_ptr<RecordWriter>> MakeXlsxWriter(const WriterTarget &target,
                                                           const WriterSettings &,
                                                           uint32_t recordsPerSheet) {
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *workbook = workbook_new_opt(target.path.c_str(), &options);
    if (workbook == nullptr) return WorkbookFailure("cannot create the workbook " + target.path);
    return std::unique_ptr<RecordWriter>(
        std::make_unique<XlsxWriter>(workbook, target.table, recordsPerSheet));
}

}  // namespace zazid::rfxdump
