#include "conversion/xlsx_number_cells.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>

#include "conversion/value_text.h"
#include "conversion/zip_rewrite.h"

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
constexpr std::string_view kSheetPrefix = "xl/worksheets/sheet";
constexpr std::string_view kSheetSuffix = ".xml";
constexpr uint32_t kLettersInColumnNames = 26;
constexpr uint32_t kDecimalBase = 10;

// A cell reference such as "AB12" as a row and a column from 0; false when
// it is none.
bool ParseCellReference(std::string_view reference, uint32_t &row, uint32_t &column) {
    uint64_t columnNumber = 0;
    uint64_t rowNumber = 0;
    size_t at = 0;
    for (; at < reference.size() && reference[at] >= 'A' && reference[at] <= 'Z'; ++at) {
        columnNumber = columnNumber * kLettersInColumnNames + static_cast<uint64_t>(reference[at] - 'A' + 1);
        if (columnNumber > UINT32_MAX) return false;
    }
    const size_t letters = at;
    for (; at < reference.size() && reference[at] >= '0' && reference[at] <= '9'; ++at) {
        rowNumber = rowNumber * kDecimalBase + static_cast<uint64_t>(reference[at] - '0');
        if (rowNumber > UINT32_MAX) return false;
    }
    if (letters == 0 || at == letters || at != reference.size() || columnNumber == 0 || rowNumber == 0) {
        return false;
    }
    row = static_cast<uint32_t>(rowNumber - 1);
    column = static_cast<uint32_t>(columnNumber - 1);
    return true;
}

// Sheet N's XML from "xl/worksheets/sheetN.xml"; 0 for any other entry.
uint32_t SheetNumber(std::string_view name) {
    if (!name.starts_with(kSheetPrefix) || !name.ends_with(kSheetSuffix)) return 0;
    const std::string_view digits =
        name.substr(kSheetPrefix.size(), name.size() - kSheetPrefix.size() - kSheetSuffix.size());
    uint32_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size()) return 0;
    return number;
}

// Replaces the values of one sheet's noted cells in its XML as it streams
// past. Cells cannot hide in texts: a sheet's XML escapes every "<" of a
// text, so each "<c r=" starts a cell.
class SheetCells final : public EntryTransform {
public:
    SheetCells(std::FILE *spill, uint64_t first, uint64_t count, uint32_t sheet)
        : spill_(spill), left_(count), sheet_(sheet) {
        seekFailed_ = fseeko(spill_, static_cast<off_t>(first * sizeof(NumberCells::Cell)), SEEK_SET) != 0;
        loadNext();
    }

    void take(std::string_view piece, std::string &out) override {
        pending_.append(piece);
        replace(out, false);
    }

    void finish(std::string &out) override {
        replace(out, true);
        out += pending_;
        pending_.clear();
    }

    host::Result<void> result() const override {
        if (seekFailed_ || readFailed_) {
            return NumbersFailure("cannot read back the workbook's numbers");
        }
        if (!haveNext_) return {};
        return NumbersFailure("sheet " + std::to_string(sheet_) + " of the workbook lacks " +
                              std::to_string(left_ + 1) + " of its number cells");
    }

private:
    void loadNext() {
        haveNext_ = false;
        if (left_ == 0 || seekFailed_) return;
        if (std::fread(&next_, sizeof next_, 1, spill_) != 1) {
            readFailed_ = true;
            return;
        }
        --left_;
        haveNext_ = true;
    }

    // Moves what is settled of pending_ to out, the noted cells' values
    // replaced; keeps a cell that is not whole yet (unless `last`).
    void replace(std::string &out, bool last) {
        size_t at = 0;
        while (haveNext_) {
            const size_t cell = pending_.find(kCellStart, at);
            if (cell == std::string::npos) {
                // Keep what could be the start of the next cell's tag.
                const size_t keep = last ? 0 : std::min(pending_.size() - at, kCellStart.size() - 1);
                out.append(pending_, at, pending_.size() - at - keep);
                at = pending_.size() - keep;
                break;
            }
            const size_t referenceStart = cell + kCellStart.size();
            const size_t referenceEnd = pending_.find('"', referenceStart);
            const size_t cellEnd = referenceEnd == std::string::npos ? std::string::npos
                                                                     : pending_.find('>', referenceEnd);
            if (cellEnd == std::string::npos) {
                out.append(pending_, at, cell - at);
                at = cell;
                break;
            }
            uint32_t row = 0;
            uint32_t column = 0;
            const bool selfClosing = pending_[cellEnd - 1] == '/';
            const bool noted =
                !selfClosing &&
                ParseCellReference({pending_.data() + referenceStart, referenceEnd - referenceStart}, row, column) &&
                row == next_.row && column == next_.column;
            if (!noted) {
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
            out.append(text, static_cast<size_t>(WriteNumber(text, next_.number) - text));
            at = valueEnd;
            loadNext();
        }
        if (!haveNext_ && at < pending_.size()) {
            out.append(pending_, at, std::string::npos);
            at = pending_.size();
        }
        pending_.erase(0, at);
    }

    std::FILE *spill_;
    uint64_t left_;  // noted cells not read yet
    uint32_t sheet_;
    NumberCells::Cell next_{};
    bool haveNext_ = false;
    bool seekFailed_ = false;
    bool readFailed_ = false;
    std::string pending_;  // of the sheet's XML, not yet settled
};

}  // namespace

bool SixteenDigitsReadBack(double number) {
    char text[kNumberTextSize];
    const auto written = std::to_chars(text, text + sizeof text, number, std::chars_format::general,
                                       kLibraryDigits);
    double back = 0;
    std::from_chars(text, written.ptr, back);
    return std::memcmp(&back, &number, sizeof back) == 0;
}

NumberCells::~NumberCells() {
    if (spill_ != nullptr) std::fclose(spill_);
}

host::Result<void> NumberCells::note(uint32_t sheet, uint32_t row, uint32_t column, double number) {
    if (spill_ == nullptr) {
        spill_ = std::tmpfile();
        if (spill_ == nullptr) {
            return NumbersFailure("cannot make a temporary file for the workbook's numbers: " +
                                  std::string(std::strerror(errno)));
        }
    }
    if (sheetStarts_.empty() || sheetStarts_.back().first != sheet) sheetStarts_.emplace_back(sheet, count_);
    const Cell cell{sheet, row, column, number};
    if (std::fwrite(&cell, sizeof cell, 1, spill_) != 1) {
        return NumbersFailure("cannot note the workbook's numbers: " +
                              std::string(std::strerror(errno)));
    }
    ++count_;
    return {};
}

host::Result<void> NumberCells::rewrite(const std::string &path) {
    if (count_ == 0) return {};
    if (std::fflush(spill_) != 0) {
        return NumbersFailure("cannot note the workbook's numbers: " +
                              std::string(std::strerror(errno)));
    }
    const auto transformFor = [this](std::string_view name) -> std::unique_ptr<EntryTransform> {
        const uint32_t sheet = SheetNumber(name);
        for (size_t i = 0; i < sheetStarts_.size(); ++i) {
            if (sheetStarts_[i].first != sheet) continue;
            const uint64_t end = i + 1 < sheetStarts_.size() ? sheetStarts_[i + 1].second : count_;
            return std::make_unique<SheetCells>(spill_, sheetStarts_[i].second,
                                                end - sheetStarts_[i].second, sheet);
        }
        return nullptr;
    };
    return RewriteZipEntries(path, transformFor);
}

}  // namespace zazid::rfxdump
