"""rfxdump's text outputs read by the readers people use, compared with what
the package reads from the same database: pandas with the settings README
gives, Python's csv module with float(), and json."""

import csv
import io
import json
import math
import subprocess
from pathlib import Path

import pandas as pd
import pandas.testing

import zazid
from zazid._library import rfxdump_path

from conftest import DATE, INTEGER, LONG_TEXT, NUMBER, TEXT

FIELDS = [
    {"name": "NAME", "type": TEXT, "width": 10},
    {"name": "AMOUNT", "type": NUMBER},
    {"name": "DAY", "type": DATE},
    {"name": "COUNT", "type": INTEGER},
    {"name": "NOTE", "type": LONG_TEXT},
]
# Texts that pandas by default turns into NaN or a number; numbers whose
# spelling or last bit a reader could lose; each kind without a value.
RECORDS = [
    ["", -0.0, 1, 1, ""],
    ["NA", 0.1 + 0.2, 59, None, "null"],
    ["007", -4.4419183423680293e+182, None, -32767, "NaN"],
    ["a,b\"c", 1.7976931348623157e308, 61, 0, "line\nbreak"],
    ["N/A", None, 65535, 7, "1.5"],
    ["x", -math.inf, 2, 8, "n/a"],
]


def rfxdump(*arguments):
    run = subprocess.run([rfxdump_path(), "-q", *map(str, arguments)], capture_output=True,
                         check=False)
    assert run.returncode == 0, run.stderr
    return run.stdout


def read_csv_as_readme_says(data, kinds):
    """README's way to read rfxdump's CSV into pandas without losing a value."""
    texts = [c for c, k in kinds.items() if k == "text"]
    numbers = [c for c, k in kinds.items() if k == "number"]
    dates = [c for c, k in kinds.items() if k == "date"]
    integers = [c for c, k in kinds.items() if k == "integer"]
    return pd.read_csv(io.BytesIO(data), keep_default_na=False,
                       na_values={c: ["", "NaN"] for c in numbers + dates + integers},
                       dtype={**{c: str for c in texts}, **{c: "Int32" for c in integers}},
                       parse_dates=dates, float_precision="round_trip")


def test_pandas_reads_the_csv_as_the_package_reads_the_database(make_database):
    path, _ = make_database(FIELDS, RECORDS)
    expected, meta = zazid.read_rfx(path)
    frame = read_csv_as_readme_says(rfxdump(path), meta.column_kinds)
    pandas.testing.assert_frame_equal(frame, expected)
    assert math.copysign(1, frame.AMOUNT[0]) == -1
    # pandas' own defaults lose empty texts and texts such as "NA" and
    # "N/A", and the last bit of numbers: what the settings are for.
    default = pd.read_csv(io.BytesIO(rfxdump(path)))
    assert default.NAME.isna().tolist() == [True, True, False, False, True, False]
    assert default.AMOUNT[1] != 0.1 + 0.2


def test_readmes_pandas_settings_read_the_sample_csv_as_the_package_reads_the_sample():
    samples = Path(__file__).resolve().parents[2] / "samples"
    expected, meta = zazid.read_rfx(samples / "contacts.rfx")
    frame = read_csv_as_readme_says((samples / "contacts.csv").read_bytes(), meta.column_kinds)
    pandas.testing.assert_frame_equal(frame, expected)


def test_csv_tsv_and_json_spell_each_number_so_that_python_reads_it_back(make_database):
    path, _ = make_database(FIELDS, RECORDS)
    expected, _ = zazid.read_rfx(path)
    amounts = expected.AMOUNT.tolist()
    rows = list(csv.reader(io.StringIO(rfxdump(path).decode())))[1:]
    tsv = [line.split("\t") for line in rfxdump("-f", "tsv", path).decode().splitlines()[1:]]
    for row, line, amount in zip(rows, tsv, amounts):
        for text in (row[1], line[1]):
            if math.isnan(amount):
                assert text in ("", "\\N")
            else:
                assert float(text) == amount and math.copysign(1, float(text)) == math.copysign(1, amount)
    assert rows[5][1] == "-inf"
    objects = [json.loads(line) for line in rfxdump("-f", "jsonl", path).splitlines()]
    assert isinstance(objects[0]["AMOUNT"], float) and math.copysign(1, objects[0]["AMOUNT"]) == -1
    assert [o["AMOUNT"] for o in objects[1:4]] == amounts[1:4]
    assert objects[5]["AMOUNT"] is None  # JSON has no infinity
