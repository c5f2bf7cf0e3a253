// The number cells of a workbook whose text the workbook library writes
// with 16 significant digits: too few for many doubles to read back the
// same, and the largest double becomes a number past it that readers take
// for infinity. Each such cell is noted as it is written (in a temporary
// file, so that memory stays flat), and once the workbook is closed its
// sheets get the shortest text that reads back to the same double, the one
// the other formats write.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "zazid/host/result.h"

namespace zazid::rfxdump {

// Whether the library's text of the number, printf's %.16G, reads back to it.
bool SixteenDigitsReadBack(double number);

class NumberCells {
public:
    NumberCells() = default;
    ~NumberCells();
    NumberCells(const NumberCells &) = delete;
    NumberCells &operator=(const NumberCells &) = delete;

    // A number cell of sheet `sheet` (from 1, in the order they were
    // added), row and column from 0, as the library numbers them; sheets
    // in order, cells in the order written. The reason when it cannot be
    // noted.
    host::Result<void> note(uint32_t sheet, uint32_t row, uint32_t column, double number);
    bool empty() const { return count_ == 0; }

    // Puts the noted cells' texts right in the closed workbook at `path`.
    host::Result<void> rewrite(const std::string &path);

    // The noted cell as the temporary file holds it.
    struct Cell {
        uint32_t sheet;
        uint32_t row;
        uint32_t column;
        double number;
    };

private:
    std::FILE *spill_ = nullptr;
    uint64_t count_ = 0;
    // The first cell of each sheet that has any, by sheet number.
    std::vector<std::pair<uint32_t, uint64_t>> sheetStarts_;
};

}  // namespace zazid::rfxdump
