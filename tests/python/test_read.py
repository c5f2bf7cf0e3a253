"""read_rfx on builder-made databases: values, dtypes, columns and the row window."""

import datetime
import math

import numpy as np
import pandas as pd
import pytest

import zazid
from conftest import DATE, EVERY_TYPE, INTEGER, LONG_TEXT, NUMBER, TEXT, decoded, rows_of

DAY_ZERO = datetime.date(1899, 12, 31)  # date value 1 is 1900-01-01


def expected_frame(rows):
    """The frame read_rfx must give for rows_of(...) records of EVERY_TYPE."""
    return pd.DataFrame({
        "NAME": pd.Series([r[0] or "" for r in rows], dtype=object),  # no null texts
        "AMOUNT": pd.Series([np.nan if r[1] is None else r[1] for r in rows], dtype="float64"),
        "BORN": pd.Series([pd.NaT if r[2] is None else pd.Timestamp(DAY_ZERO)
                           + pd.Timedelta(days=r[2]) for r in rows], dtype="datetime64[ns]"),
        "COUNT": pd.Series([pd.NA if r[3] is None else r[3] for r in rows], dtype="Int32"),
        "NOTES": pd.Series([r[4] or "" for r in rows], dtype=object),
        "SPARE": pd.Series([None] * len(rows), dtype=object),
    })


def test_every_type_with_nulls(make_database):
    rows = rows_of(40)
    path, _ = make_database(EVERY_TYPE, rows)
    frame, meta = zazid.read_rfx(path)
    pd.testing.assert_frame_equal(frame, expected_frame(rows))
    pd.testing.assert_frame_equal(decoded(zazid.read_rfx(path, text="bytes")[0]), frame)
    assert meta.column_names == ["NAME", "AMOUNT", "BORN", "COUNT", "NOTES", "SPARE"]
    assert list(meta.column_kinds.values()) == ["text", "number", "date", "integer", "text",
                                                "none"]
    assert meta.file_name == str(path)
    assert meta.damaged == []
    assert meta.filter_version == zazid.filter_version() != ""


PIECE = 128  # long texts reach the host in pieces of this many bytes


@pytest.mark.parametrize("field_type, stored, value", [
    pytest.param(NUMBER, 0.1, 0.1, id="number"),
    pytest.param(NUMBER, -1e300, -1e300, id="number-large"),
    pytest.param(NUMBER, float("-inf"), float("-inf"), id="number-minus-infinity"),
    pytest.param(NUMBER, 5e-324, 5e-324, id="number-subnormal"),
    pytest.param(DATE, 1, pd.Timestamp("1900-01-01"), id="date-first"),
    pytest.param(DATE, 65535, pd.Timestamp("2079-06-05"), id="date-last"),
    pytest.param(DATE, 60, pd.Timestamp("1900-03-01"), id="date-no-29-february-1900"),
    pytest.param(INTEGER, -32767, -32767, id="integer-lowest"),
    pytest.param(INTEGER, 32767, 32767, id="integer-highest"),
    pytest.param(TEXT, b"\x81ber \xe1", "über ß", id="text-cp437"),
    pytest.param(TEXT, "x" * 255, "x" * 255, id="text-longest"),
    pytest.param(LONG_TEXT, ("inline", "short"), "short", id="long-text-inline"),
    pytest.param(LONG_TEXT, ("block", "words, more words " * 300), "words, more words " * 300,
                 id="long-text-block"),
    pytest.param(LONG_TEXT, ("block", "a" * (PIECE - 1) + "\n" + "b" * 500),
                 "a" * (PIECE - 1) + "\n" + "b" * 500, id="long-text-control-at-piece-end"),
])
def test_single_values(make_database, field_type, stored, value):
    path, _ = make_database([{"name": "V", "type": field_type}], [[stored], [None]])
    frame, _ = zazid.read_rfx(path)
    assert frame["V"][0] == value
    # Texts have no "no value" of their own: a text without one is empty.
    missing = frame["V"][1]
    assert missing == "" if field_type in (TEXT, LONG_TEXT) else pd.isna(missing)


def test_stored_bytes_and_encodings(make_database):
    path, _ = make_database([{"name": b"N\x84ME", "type": TEXT}], [[b"\x84\x94\x81"]])
    assert zazid.read_rfx(path)[0].iloc[0, 0] == "äöü"
    assert zazid.read_rfx(path, encoding="cp850")[0].columns[0] == "NäME"
    assert zazid.read_rfx(path, text="bytes")[0].iloc[0, 0] == b"\x84\x94\x81"
    assert zazid.read_rfx(path, encoding="latin1")[0].iloc[0, 0] == "\x84\x94\x81"
    # "raw" keeps every byte; bytes that are not UTF-8 come back as lone surrogates.
    assert zazid.read_rfx(path, encoding="raw")[0].iloc[0, 0].encode(
        "utf-8", "surrogateescape") == b"\x84\x94\x81"


# ASCII and other texts side by side, so that each row's str is made the way
# its own bytes need: lengths 0, 1 and more, bytes up to 0x7F, bytes above.
MIXED_TEXTS = [b"plain", b"\x81ber", b"", b"a", b"\x82", b"ab", b"\x7f~ ", b"caf\x82 au lait",
               None, b"x" * 200, b"\xe1" * 3]


@pytest.mark.parametrize("encoding, expected", [
    ("cp437", lambda stored: stored.decode("cp437")),
    ("raw", lambda stored: stored.decode("utf-8", "surrogateescape")),
])
def test_ascii_and_other_texts_mixed(make_database, encoding, expected):
    path, _ = make_database([{"name": "T", "type": TEXT, "width": 255}],
                            [[t] for t in MIXED_TEXTS])
    texts = zazid.read_rfx(path, encoding=encoding)[0]["T"].tolist()
    assert texts == [expected(t or b"") for t in MIXED_TEXTS]
    assert all(type(t) is str for t in texts)
    with zazid.open(path, encoding=encoding) as database:
        assert [record[0] for record in database] == texts


def test_column_names_as_rfxdump_writes_them(make_database):
    fields = [{"name": n, "type": INTEGER} for n in ("ID", "id", "", "ID_2", "Id")]
    path, _ = make_database(fields, [[1, 2, 3, 4, 5]])
    frame, meta = zazid.read_rfx(path)
    assert meta.column_names == ["ID", "id_2", "field_3", "ID_2_2", "Id_3"]
    assert list(frame.columns) == meta.column_names
    assert [f.name for f in meta.fields] == ["ID", "id", "", "ID_2", "Id"]


RECORDS = 60


@pytest.fixture
def sixty_records(make_database):
    """60 records over several 1 KB data blocks."""
    rows = rows_of(RECORDS)
    path, layout = make_database(EVERY_TYPE, rows, exponent=0)
    assert len(layout["data_block_pos"]) > 1
    return path, rows


@pytest.mark.parametrize("offset, limit, first, last", [
    (0, None, 0, 60),
    (0, 0, 0, 0),
    (0, 1, 0, 1),
    (3, 40, 3, 43),  # across a block boundary
    (59, None, 59, 60),
    (59, 5, 59, 60),
    (60, None, 60, 60),
    (61, 3, 60, 60),
    (0, 10**9, 0, 60),
])
@pytest.mark.parametrize("text", ["str", "bytes"])  # read in batches / record by record
def test_row_window(sixty_records, offset, limit, first, last, text):
    path, rows = sixty_records
    frame, _ = zazid.read_rfx(path, row_offset=offset, row_limit=limit, text=text)
    pd.testing.assert_frame_equal(decoded(frame), expected_frame(rows[first:last]))


@pytest.mark.parametrize("usecols, columns", [
    (["COUNT", "NAME"], ["NAME", "COUNT"]),  # file order, as pandas keeps it
    ([4, 0, 4], ["NAME", "NOTES"]),
    (["BORN", 1], ["AMOUNT", "BORN"]),
    ([], []),
])
def test_usecols(sixty_records, usecols, columns):
    path, rows = sixty_records
    frame, meta = zazid.read_rfx(path, usecols=usecols)
    pd.testing.assert_frame_equal(frame, expected_frame(rows)[columns],
                                  check_index_type=bool(columns))
    assert len(frame) == RECORDS
    assert len(meta.column_names) == 6


@pytest.mark.parametrize("chunksize", [1, 7, 60, 61])
def test_chunks_make_the_whole(sixty_records, chunksize):
    path, rows = sixty_records
    chunks = list(zazid.read_rfx_chunks(path, chunksize, usecols=["NAME", "BORN", "COUNT"]))
    assert [len(c) for c, _ in chunks] == [min(chunksize, RECORDS - i)
                                           for i in range(0, RECORDS, chunksize)]
    whole = pd.concat([c for c, _ in chunks])
    pd.testing.assert_frame_equal(whole, expected_frame(rows)[["NAME", "BORN", "COUNT"]])
    # The metadata is read once: every chunk shares its field descriptions.
    assert all(meta.fields is chunks[0][1].fields for _, meta in chunks)


def test_chunks_with_a_window(sixty_records):
    path, rows = sixty_records
    chunks = [c for c, _ in zazid.read_rfx_chunks(path, 2, row_offset=5, row_limit=3)]
    assert [len(c) for c in chunks] == [2, 1]
    pd.testing.assert_frame_equal(pd.concat(chunks).reset_index(drop=True),
                                  expected_frame(rows[5:8]))


def test_open_yields_tuples(sixty_records):
    path, rows = sixty_records
    frame, meta = zazid.read_rfx(path)
    with zazid.open(path) as database:
        assert database.fields == meta.fields
        records = list(database)
    assert len(records) == RECORDS
    for record, row in zip(records, rows):
        name, amount, born, count, notes, spare = record
        assert (name, notes, spare) == (row[0] or "", row[4] or "", None)
        assert count == row[3]
        assert amount == row[1] or (amount is None and row[1] is None)
        assert born == (None if row[2] is None else DAY_ZERO + datetime.timedelta(days=row[2]))
    with pytest.raises(ValueError, match="closed"):
        list(database)


def test_open_with_options(sixty_records):
    path, rows = sixty_records
    with zazid.open(path, usecols=["COUNT", "NAME"], row_offset=58, text="bytes") as database:
        assert database.columns == ["NAME", "COUNT"]
        assert [f.column for f in database.fields] == ["NAME", "COUNT"]
        assert list(database) == [(b"name 58", None), (b"name 59", 9)]
        assert database.metadata.record_count in (None, RECORDS)


def test_many_records_across_blocks(make_database):
    fields = [{"name": "I", "type": INTEGER}, {"name": "X", "type": NUMBER},
              {"name": "T", "type": TEXT, "width": 12}]
    rows = [[i % 30000, i / 7, f"t{i}"] for i in range(20000)]
    path, layout = make_database(fields, rows, exponent=4)
    assert len(layout["data_block_pos"]) > 10
    frame, _ = zazid.read_rfx(path)
    assert frame["I"].tolist() == [r[0] for r in rows]
    assert frame["X"].tolist() == [r[1] for r in rows]
    assert frame["T"].tolist() == [r[2] for r in rows]
    assert not math.isnan(frame["X"].sum())


def test_threads_read_at_once(make_database):
    # The filter reads without the GIL; each thread's database is its own.
    from concurrent.futures import ThreadPoolExecutor
    paths = [make_database(EVERY_TYPE, rows_of(200 + i), name=f"t{i}.rfx")[0] for i in range(6)]
    with ThreadPoolExecutor(max_workers=6) as pool:
        frames = list(pool.map(lambda p: zazid.read_rfx(p)[0], paths * 3))
    for i, frame in enumerate(frames):
        pd.testing.assert_frame_equal(frame, expected_frame(rows_of(200 + i % 6)))



def amplified(make_database, records, fields=10):
    """A database whose records all name one 32 767-byte long text."""
    definition = [{"name": "ID", "type": INTEGER}] + [
        {"name": f"T{i}", "type": LONG_TEXT} for i in range(fields)]

    def rows(block):
        first = [0, ("block", "x" * 32767)] + [("word", block)] * (fields - 1)
        return [first] + [[r] + [("word", block)] * fields for r in range(1, records)]

    _, layout = make_database(definition, rows(0xFFFF), exponent=5)
    return make_database(definition, rows(layout["long_text_block_pos"][0] // 512),
                         exponent=5)[0]


def test_chunks_end_early_by_their_texts_bytes_and_make_the_whole(make_database):
    path = amplified(make_database, 120)  # 120 rows of 328 KB of texts
    chunks = [frame for frame, _ in zazid.read_rfx_chunks(path, 100)]
    sizes = [len(frame) for frame in chunks]
    assert sizes == [26, 26, 26, 26, 16]  # 8 MB of texts reached within a row, not 100 rows
    whole = pd.concat(chunks)
    assert list(whole.ID) == list(range(120))
    assert (whole.T9 == "x" * 32767).all()


@pytest.mark.parametrize("text", ["str", "bytes"])
def test_records_one_by_one_go_on_past_8_mb_of_texts(make_database, text):
    # 60 rows of 229 KB of texts: the first 8 MB end within a row batch of 4 MB.
    path = amplified(make_database, 60, fields=7)
    with zazid.open(path, text=text) as database:
        records = list(database)
    assert [r[0] for r in records] == list(range(60))
    long_text = "x" * 32767 if text == "str" else b"x" * 32767
    assert all(r[1:] == (long_text,) * 7 for r in records)


@pytest.mark.parametrize("read", [
    lambda path, **options: zazid.read_rfx(path, **options),
    lambda path, **options: list(zazid.read_rfx_chunks(path, 10, **options)),
    lambda path, **options: list(zazid.open(path, **options)),
    lambda path, **options: zazid.read_rfx(path, text="bytes", **options),
])
def test_max_output_bounds_the_texts_handed_out(make_database, read):
    path = amplified(make_database, 40)  # 13.1 MB of texts
    with pytest.raises(zazid.Error) as raised:
        read(path, max_output=5 << 20)
    assert raised.value.code == "output-too-large"
    assert str(raised.value) == (f"{path}: its texts pass max_output (5242880 bytes); "
                                 "reading abandoned")
    assert len(read(path, max_output=40 * 10 * 32767)) > 0  # exactly the texts: within


@pytest.mark.parametrize("value, error", [
    ("1M", TypeError), (1.5, TypeError), (True, TypeError), (-1, ValueError)])
def test_max_output_refuses_what_is_no_number_of_bytes(make_database, value, error):
    path = amplified(make_database, 2)
    with pytest.raises(error, match="max_output"):
        zazid.read_rfx(path, max_output=value)


def test_chunks_of_texts_stored_once_keep_their_rows_past_8_mb(make_database):
    texts = [[f"{i:05d}" + "t" * 30_000] for i in range(400)]  # 12 MB of texts
    path, _ = make_database([{"name": "T", "type": LONG_TEXT}], texts)
    sizes = [len(frame) for frame, _ in zazid.read_rfx_chunks(path, 300)]
    assert sizes == [300, 100]
