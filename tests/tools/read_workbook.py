#!/usr/bin/python3
"""Prints a workbook as openpyxl reads it: "sheet NAME: N rows" for each sheet
(the rows a reader iterates, header included), then
one line per cell that holds a value: its coordinate, the Python type of the
value and the cell's kind as openpyxl sees it ("s" text, "n" number, "d"
date, "f" formula), the cell's number format, and the value (dates as YYYY-MM-DD; tabs,
newlines and backslashes escaped)."""
import datetime
import sys

import openpyxl


def shown(value):
    if isinstance(value, datetime.datetime):
        return value.date().isoformat()
    text = repr(value) if isinstance(value, float) else str(value)
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")


def main(path):
    workbook = openpyxl.load_workbook(path)
    for sheet in workbook.worksheets:
        print(f"sheet {sheet.title}: {sheet.max_row} rows")
        for row in sheet.iter_rows():
            for cell in row:
                if cell.value is None:
                    continue
                print(f"{cell.coordinate}\t{type(cell.value).__name__} {cell.data_type}\t"
                      f"{cell.number_format}\t"
                      f"{shown(cell.value)}")


if __name__ == "__main__":
    main(sys.argv[1])
