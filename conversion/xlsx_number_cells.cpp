#include "conversion/xlsx_number_cells.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iterator>
#include <string>
#include <string_view>

#include "conversion/short_decimal.h"
#include "conversion/value_text.h"

namespace zazid::rfxdump {
namespace {

// The numbers are put right as part of writing the workbook.
host::Error NumbersFailure(std::string message) {
    return host::Error{host::ErrorCode::CannotWrite, std::move(message)};
}

constexpr int kLibraryDigits = 16;
constexpr size_t kNumberTextSize = 32;
constexpr std::string_view kCellStart = "<c r=\"";
constexpr std::string_view kValueStart = "<v>";
constexpr std::string_view kValueEnd = "</v>";
constexpr std::string_view kCellEnd = "</c>";
constexpr uint32_t kLettersInColumnNames = 26;

// The start of a cell's tag as the library writes it, with the cell's
// reference ("<c r=\"AB12\""), from its row and column from 0.
std::string CellTag(uint32_t row, uint32_t column) {
    char letters[8];
    char *first = std::end(letters);
    for (uint64_t number = uint64_t{column} + 1; number > 0; number = (number - 1) / kLettersInColumnNames) {
        *--first = static_cast<char>('A' + (number - 1) % kLettersInColumnNames);
    }
    std::string tag(kCellStart);
    tag.append(first, std::end(letters));
    tag += std::to_string(uint64_t{row} + 1);
    tag += '"';
    return tag;
}

// A noted cell: where it is and the number it holds.
struct NotedCell {
    uint32_t row;
    uint32_t column;
    double number;
};

// Replaces the values of one sheet's noted cells in its XML as it streams
// past. Cells cannot hide in texts: a sheet's XML escapes every "<" of a
// text, so each "<c r=" starts a cell.
class CellTexts {
public:
    void note(const NotedCell &cell) { noted_.push_back(cell); }
    // Noted cells whose XML has not passed yet.
    size_t waiting() const { return noted_.size(); }

    void take(std::string_view piece, std::string &out) {
        pending_.append(piece);
        replace(out, false);
    }

    void finish(std::string &out) {
        replace(out, true);
        out += pending_;
        pending_.clear();
    }

private:
    // The tag of the next noted cell, made when it comes to the front.
    const std::string &nextTag() {
        if (!tagged_) {
            tag_ = CellTag(noted_.front().row, noted_.front().column);
            tagged_ = true;
        }
        return tag_;
    }

    // Moves what is settled of pending_ to out, the noted cells' values
    // replaced; keeps a cell that is not whole yet (unless `last`). Only
    // the next noted cell's tag is looked for: the library writes each
    // reference one way, and the cells in between pass as they are.
    void replace(std::string &out, bool last) {
        size_t at = 0;
        while (!noted_.empty()) {
            const NotedCell &next = noted_.front();
            const std::string &tag = nextTag();
            const auto *found = static_cast<const char *>(
                memmem(pending_.data() + at, pending_.size() - at, tag.data(), tag.size()));
            if (found == nullptr) {
                // Keep what could be the start of the tag.
                const size_t keep = last ? 0 : std::min(pending_.size() - at, tag.size() - 1);
                out.append(pending_, at, pending_.size() - at - keep);
                at = pending_.size() - keep;
                break;
            }
            const auto cell = static_cast<size_t>(found - pending_.data());
            const size_t cellEnd = pending_.find('>', cell + tag.size());
            if (cellEnd == std::string::npos) {
                out.append(pending_, at, cell - at);
                at = cell;
                break;
            }
            if (pending_[cellEnd - 1] == '/') {  // a cell without a value: left as it is
                out.append(pending_, at, cellEnd + 1 - at);
                at = cellEnd + 1;
                continue;
            }
            const size_t valueStart = pending_.find(kValueStart, cellEnd);
            const size_t valueEnd =
                valueStart == std::string::npos ? std::string::npos : pending_.find(kValueEnd, valueStart);
            const size_t closing = pending_.find(kCellEnd, cellEnd);
            if (valueEnd == std::string::npos || closing == std::string::npos) {
                out.append(pending_, at, cell - at);
                at = cell;
                break;
            }
            if (closing < valueEnd) {  // not a cell with a value: left as it is
                out.append(pending_, at, closing - at);
                at = closing;
                continue;
            }
            out.append(pending_, at, valueStart + kValueStart.size() - at);
            char text[kNumberTextSize];
            out.append(text, static_cast<size_t>(WriteNumber(text, next.number) - text));
            at = valueEnd;
            noted_.pop_front();
            tagged_ = false;
        }
        if (noted_.empty() && at < pending_.size()) {
            out.append(pending_, at, std::string::npos);
            at = pending_.size();
        }
        pending_.erase(0, at);
    }

    std::deque<NotedCell> noted_;  // in the order the library writes them
    std::string tag_;              // of the front of noted_, when tagged_
    bool tagged_ = false;
    std::string pending_;  // of the sheet's XML, not yet settled
};

}  // namespace

// One sheet's scratch file as the library sees it: what the library
// writes passes through the sheet's CellTexts into the library's own
// scratch file, which the library then reads back, zips and closes through
// this stream.
class SheetNumbers {
public:
    SheetNumbers(lxw_worksheet *sheet, uint32_t number) : sheet_(sheet), number_(number) {}
    ~SheetNumbers() {
        // Where the library did not take the sheet (a workbook that failed
        // before it), the stream is closed here, the library's file with it.
        if (stream_ != nullptr && !closed_) std::fclose(stream_);
    }
    SheetNumbers(const SheetNumbers &) = delete;
    SheetNumbers &operator=(const SheetNumbers &) = delete;

    lxw_worksheet *sheet() const { return sheet_; }

    // Puts this stream between the sheet and its scratch file. In
    // constant-memory mode the sheet writes its rows to the one file that
    // it reads back when the workbook closes.
    host::Result<void> attach() {
        if (sheet_->file == nullptr || sheet_->file != sheet_->optimize_tmpfile) {
            return NumbersFailure("the workbook library does not write sheet " + std::to_string(number_) +
                                  " through one scratch file");
        }
        const cookie_io_functions_t functions{&Read, &Write, &Seek, &Close};
        stream_ = fopencookie(this, "w+", functions);
        if (stream_ == nullptr) {
            return NumbersFailure("cannot set up the numbers of sheet " + std::to_string(number_) + ": " +
                                  std::strerror(errno));
        }
        file_ = sheet_->file;
        sheet_->file = stream_;
        sheet_->optimize_tmpfile = stream_;
        return {};
    }

    void note(const NotedCell &cell) { cells_.note(cell); }

    host::Result<void> result() const {
        if (failed_) return NumbersFailure("cannot write the numbers of sheet " + std::to_string(number_));
        if (!closed_) {
            return NumbersFailure("the workbook library did not write sheet " + std::to_string(number_));
        }
        if (cells_.waiting() == 0) return {};
        return NumbersFailure("sheet " + std::to_string(number_) + " of the workbook lacks " +
                              std::to_string(cells_.waiting()) + " of its number cells");
    }

private:
    static SheetNumbers &Of(void *cookie) { return *static_cast<SheetNumbers *>(cookie); }

    bool put(const std::string &bytes) {
        if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
            failed_ = true;
        }
        return !failed_;
    }

    static ssize_t Write(void *cookie, const char *bytes, size_t size) {
        SheetNumbers &self = Of(cookie);
        self.out_.clear();
        self.cells_.take({bytes, size}, self.out_);
        return self.put(self.out_) ? static_cast<ssize_t>(size) : -1;
    }

    // The library moves only to the start, to read back what it wrote:
    // the XML is then whole.
    static int Seek(void *cookie, off64_t *offset, int whence) {
        SheetNumbers &self = Of(cookie);
        self.out_.clear();
        self.cells_.finish(self.out_);
        const off_t at = self.put(self.out_) && fseeko(self.file_, *offset, whence) == 0 ? ftello(self.file_) : -1;
        if (at < 0) {
            self.failed_ = true;
            return -1;
        }
        *offset = at;
        return 0;
    }

    static ssize_t Read(void *cookie, char *into, size_t size) {
        SheetNumbers &self = Of(cookie);
        const size_t got = std::fread(into, 1, size, self.file_);
        if (got == 0 && std::ferror(self.file_)) {
            self.failed_ = true;
            return -1;
        }
        return static_cast<ssize_t>(got);
    }

    static int Close(void *cookie) {
        SheetNumbers &self = Of(cookie);
        self.closed_ = true;
        return std::fclose(self.file_) == 0 ? 0 : EOF;
    }

    lxw_worksheet *sheet_;
    uint32_t number_;
    std::FILE *stream_ = nullptr;  // what the sheet writes to
    std::FILE *file_ = nullptr;    // the library's scratch file
    CellTexts cells_;
    std::string out_;
    bool failed_ = false;
    bool closed_ = false;
};

namespace {

// Whether the 16 digits printf gives read back, by reading them.
bool PrintedSixteenDigitsReadBack(double number) {
    char text[kNumberTextSize];
    const auto written = std::to_chars(text, text + sizeof text, number, std::chars_format::general,
                                       kLibraryDigits);
    double back = 0;
    std::from_chars(text, written.ptr, back);
    return std::memcmp(&back, &number, sizeof back) == 0;
}

// Digits of a number's text without its leading and trailing zeros.
int SignificantDigits(std::string_view digits) {
    const size_t first = digits.find_first_of("123456789");
    if (first == std::string_view::npos) return 0;
    const size_t last = digits.find_last_of("123456789");
    int count = 0;
    for (size_t at = first; at <= last; ++at) count += digits[at] >= '0' && digits[at] <= '9' ? 1 : 0;
    return count;
}

// The digits of the shortest text that reads back to a finite number, in
// fixed notation where ShortDecimal finds them, else in scientific.
int ShortestDigits(double number) {
    char text[std::max(kNumberTextSize, kShortDecimalSize)];
    if (const size_t length = ShortDecimal(number, text); length > 0) {
        return SignificantDigits({text, length});
    }
    const auto written = std::to_chars(text, text + sizeof text, number, std::chars_format::scientific);
    const std::string_view scientific(text, static_cast<size_t>(written.ptr - text));
    return SignificantDigits(scientific.substr(0, scientific.find('e')));
}

}  // namespace

// The shortest text that reads back to the number is found far faster than
// 16 digits are printed. When it needs more than 16 digits, no text of 16
// reads back. When it needs at most 16, it is one of the texts %.16G rounds
// among, so the one printed is at least as near to the number and reads
// back too, wherever the doubles next to it lie as far below as above: all
// but the powers of two (a zero significand field), whose lower neighbour
// is nearer, and the numbers that are not finite, which are checked by
// printing.
bool SixteenDigitsReadBack(double number) {
    constexpr uint64_t kSignificandField = (uint64_t{1} << 52) - 1;
    uint64_t bits = 0;
    std::memcpy(&bits, &number, sizeof bits);
    if (!std::isfinite(number) || (bits & kSignificandField) == 0) return PrintedSixteenDigitsReadBack(number);
    return ShortestDigits(number) <= kLibraryDigits;
}

NumberCells::NumberCells() = default;
NumberCells::~NumberCells() = default;

host::Result<void> NumberCells::note(lxw_worksheet *sheet, uint32_t sheetNumber, uint32_t row, uint32_t column,
                                     double number) {
    if (sheets_.empty() || sheets_.back()->sheet() != sheet) {
        auto numbers = std::make_unique<SheetNumbers>(sheet, sheetNumber);
        if (host::Result<void> attached = numbers->attach(); !attached) return attached;
        sheets_.push_back(std::move(numbers));
    }
    sheets_.back()->note({row, column, number});
    return {};
}

host::Result<void> NumberCells::result() {
    for (const std::unique_ptr<SheetNumbers> &sheet : sheets_) {
        if (host::Result<void> done = sheet->result(); !done) return done;
    }
    return {};
}

}  // namespace zazid::rfxdump
