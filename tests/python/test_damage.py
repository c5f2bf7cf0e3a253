"""Damaged records: every value is the stored one or marked, under each on_damage."""

import warnings

import pandas as pd
import pytest

import _zazid_testkit as testkit
import zazid
from conftest import INTEGER, LONG_TEXT, NUMBER, TEXT, decoded

FIELDS = [{"name": "I", "type": INTEGER}, {"name": "T", "type": TEXT},
          {"name": "L", "type": LONG_TEXT}]
ROWS = [[i, f"text {i}", f"long text {i} " * (i % 4)] for i in range(30)]
BLOCK_SIZE = 4096  # a data block of exponent 2
# Slots only, so that a full block's slots reach its header.
SLOT_FIELDS = [{"name": "I", "type": INTEGER}, {"name": "X", "type": NUMBER}]
EXTRA = 20

# The damaged files below warn as they are read; the warnings are tested on their own.
pytestmark = pytest.mark.filterwarnings("ignore::zazid.DamageWarning")


def count_too_large(make_database):
    """A full data block that counts EXTRA more records than it holds."""
    rows = [[1, 0.5]]
    while len(testkit.build(SLOT_FIELDS, rows + rows[:1])[1]["data_block_pos"]) == 1:
        rows.append([len(rows) + 1, len(rows) / 2])
    intact, _ = make_database(SLOT_FIELDS, rows, name="intact.rfx")
    assert EXTRA < len(rows)
    damaged, _ = make_database(SLOT_FIELDS, rows, name="count.rfx", rec_counts=[len(rows) + EXTRA])
    return damaged, intact


def long_text_missing(make_database):
    rows = [list(r) for r in ROWS]
    rows[4][2] = ("word", 999)  # the number of a block the file does not have
    return make_database(FIELDS, rows, name="missing.rfx")[0], make_database(FIELDS, ROWS)[0]


def cut_in_data_block(make_database):
    path, layout = make_database(FIELDS, ROWS)
    cut = path.with_name("cut.rfx")
    cut.write_bytes(path.read_bytes()[:layout["data_block_pos"][0] + BLOCK_SIZE - 100])
    return cut, path


def every_column(records, columns, reason):
    return {(r, c, reason) for r in records for c in columns}


@pytest.mark.parametrize("damage, expected", [
    # Past the slots the block holds (at least the records built) lie no
    # stored records: every one up to the count is damaged.
    (count_too_large, lambda first, last: every_column(range(first, last + 1), "IX",
                                                       "slot-outside-block")),
    (long_text_missing, lambda *_: {(5, "L", "long-text-block-missing")}),
    # Records lie from the end of their block, so the first four are cut off,
    # and the long texts' blocks after it are gone (record r's long text is
    # empty when r % 4 == 1).
    (cut_in_data_block, lambda *_: every_column(range(1, 5), "ITL", "slot-past-end")
        | {(r, "L", "long-text-block-missing") for r in range(5, 31) if r % 4 != 1}),
], ids=["count-too-large", "long-text-missing", "cut-in-data-block"])
def test_damage_is_marked_skipped_or_raised(make_database, damage, expected):
    path, intact = damage(make_database)
    truth, _ = zazid.read_rfx(intact)

    frame, meta = zazid.read_rfx(path, with_location=True)
    found = {(d.record, d.column, d.reason) for d in meta.damaged}
    assert found == expected(min(d.record for d in meta.damaged), meta.record_count)
    assert len(frame) == meta.record_count
    assert all(d.description and d.offset is not None and d.block > 0 for d in meta.damaged)
    for row in frame.to_dict("records"):
        for column in meta.column_names:
            if any((row["_record"], column) == (r, c) for r, c, _ in found):
                assert pd.isna(row[column])
            elif row["_record"] <= len(truth):  # a value not marked is the stored one
                assert row[column] == truth[column][row["_record"] - 1]

    # Stored bytes come record by record, texts in batches: the same values.
    as_bytes, bytes_meta = zazid.read_rfx(path, with_location=True, text="bytes")
    pd.testing.assert_frame_equal(decoded(as_bytes), frame)
    assert bytes_meta.damaged == meta.damaged

    skipped, skip_meta = zazid.read_rfx(path, on_damage="skip")
    assert len(skipped) == len(frame) - len({d.record for d in meta.damaged})
    assert skip_meta.damaged == meta.damaged

    with pytest.raises(zazid.Error) as raised:
        zazid.read_rfx(path, on_damage="error")
    first = meta.damaged[0]
    assert raised.value.code == first.reason
    assert raised.value.offset == first.offset
    assert str(raised.value).startswith(f"{path}: record {first.record}, column {first.column}, "
                                        f"offset 0x{first.offset:X}: ")


def test_chunks_report_their_own_damage(make_database):
    path, _ = cut_in_data_block(make_database)
    whole = zazid.read_rfx(path)[1].damaged
    chunks = list(zazid.read_rfx_chunks(path, 7, with_location=True))
    assert [d for _, meta in chunks for d in meta.damaged] == whole
    for frame, meta in chunks:
        assert {d.record for d in meta.damaged} <= set(frame["_record"])


def test_location_columns(make_database):
    path, layout = make_database(FIELDS, ROWS)
    frame, meta = zazid.read_rfx(path, with_location=True, usecols=["T"], row_offset=2)
    assert list(frame.columns) == ["T", "_record", "_block", "_offset"]
    assert frame["_record"].tolist() == list(range(3, 31))
    assert set(frame["_block"]) == set(layout["data_block_pos"])
    # Slots lie from the end of the block towards its start.
    assert frame["_offset"].diff().dropna().eq(-layout["record_len"]).all()
    assert meta.record_count == 30
    with zazid.open(path, with_location=True, usecols=["I"]) as database:
        assert database.columns == ["I", "_record", "_block", "_offset"]
        first = next(iter(database))
    assert first == (0, 1, frame["_block"][0], frame["_offset"][0] + layout["record_len"] * 2)


def test_a_field_named_like_a_location_column_is_renamed(make_database):
    path, _ = make_database([{"name": "_record", "type": INTEGER},
                             {"name": "_BLOCK", "type": INTEGER}], [[7, 0], [8, 0]])
    frame, meta = zazid.read_rfx(path, with_location=True)
    assert list(frame.columns) == ["_record_2", "_BLOCK_2", "_record", "_block", "_offset"]
    assert meta.column_names == ["_record_2", "_BLOCK_2"]
    assert frame["_record_2"].tolist() == [7, 8]
    assert frame["_record"].tolist() == [1, 2]
    plain, _ = zazid.read_rfx(path)
    assert list(plain.columns) == ["_record", "_BLOCK"]


def test_open_under_each_policy(make_database):
    path, _ = long_text_missing(make_database)
    with zazid.open(path) as database:
        assert list(database)[4][2] is None
        assert [d.record for d in database.metadata.damaged] == [5]
    with zazid.open(path, on_damage="skip") as database:
        assert len(list(database)) == 29
    with zazid.open(path, on_damage="error") as database, pytest.raises(zazid.Error):
        list(database)


def read_whole(path, **options):
    zazid.read_rfx(path, **options)


def read_chunks(path, **options):
    list(zazid.read_rfx_chunks(path, 7, **options))


def read_records(path, **options):
    with zazid.open(path, **options) as database:
        list(database)


@pytest.mark.parametrize("read", [read_whole, read_chunks, read_records])
@pytest.mark.parametrize("on_damage, outcome", [
    ("mark", "they are missing from the frame (on_damage='mark')"),
    ("skip", "their records are left out (on_damage='skip')"),
])
def test_a_file_with_damage_warns_once_and_a_sound_one_never(make_database, read, on_damage,
                                                             outcome):
    path, intact = cut_in_data_block(make_database)
    with pytest.warns(zazid.DamageWarning) as caught:
        read(path, on_damage=on_damage)
    assert [str(w.message) for w in caught] == [
        f"{path}: damaged values, the first in record 1, column I: the record's slot lies past "
        f"the end of the file; {outcome}; the metadata's damaged lists each"]
    assert issubclass(zazid.DamageWarning, UserWarning)
    assert caught[0].filename == __file__  # said where the caller reads
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        read(intact, on_damage=on_damage)

