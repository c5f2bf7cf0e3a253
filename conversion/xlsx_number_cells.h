// The number cells of a workbook whose text the workbook library writes
// with 16 significant digits: too few for many doubles to read back the
// same, and the largest double becomes a number past it that readers take
// for infinity. Each such cell is noted as it is written, and the sheet's
// XML gets the shortest text that reads back to the same double, the one
// the other formats write, on its way to the library's scratch file: the
// library zips the right text the first time.
//
// In constant-memory mode the library writes a row to the sheet's scratch
// file only when the next row starts (or the workbook closes), so a cell is
// always noted before its XML passes, and only the cells noted and not yet
// passed are held: memory stays flat.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zazid/host/result.h"

struct lxw_worksheet;

namespace zazid::rfxdump {

// Whether the library's text of the number, printf's %.16G, reads back to it.
bool SixteenDigitsReadBack(double number);

class SheetNumbers;

class NumberCells {
public:
    NumberCells();
    ~NumberCells();
    NumberCells(const NumberCells &) = delete;
    NumberCells &operator=(const NumberCells &) = delete;

    // A number cell of `sheet` (number `sheetNumber` from 1), row and
    // column from 0, as the library numbers them, noted right after it was
    // written. The reason when it cannot be noted.
    host::Result<void> note(lxw_worksheet *sheet, uint32_t sheetNumber, uint32_t row, uint32_t column,
                            double number);

    // Once the workbook is closed: whether every noted cell got its text.
    host::Result<void> result();

private:
    std::vector<std::unique_ptr<SheetNumbers>> sheets_;
};

}  // namespace zazid::rfxdump
