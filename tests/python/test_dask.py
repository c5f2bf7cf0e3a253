"""zazid.dask on a LocalCluster of two worker processes bound to 127.0.0.1."""

import csv
import hashlib
import json
import os
from pathlib import Path

import dask
import pandas as pd
import pytest
from distributed import Client, LocalCluster

import zazid
import zazid.dask
from conftest import DATE, EVERY_TYPE, INTEGER, LONG_TEXT, NUMBER, TEXT, rows_of


@pytest.fixture(scope="module")
def client():
    cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                           dashboard_address=None, silence_logs=40)
    with cluster, Client(cluster) as connected:
        yield connected


@pytest.fixture
def three_files(make_database):
    """Three databases of EVERY_TYPE with 5, 0 and 30 records."""
    return [make_database(EVERY_TYPE, rows_of(n), name=f"part{i}.rfx")[0]
            for i, n in enumerate((5, 0, 30))]


def test_read_rfx_one_partition_per_file(client, three_files):
    frame = zazid.dask.read_rfx(three_files, usecols=["NAME", "BORN", "COUNT"])
    assert frame.npartitions == 3
    assert list(frame.dtypes.astype(str)) == ["object", "datetime64[ns]", "Int32"]
    got = client.compute(frame).result()
    whole = pd.concat([zazid.read_rfx(p, usecols=["NAME", "BORN", "COUNT"])[0]
                       for p in three_files])
    pd.testing.assert_frame_equal(got, whole)


@pytest.mark.filterwarnings("ignore::zazid.DamageWarning")
def test_read_rfx_with_metadata_gives_each_files_metadata(client, three_files, make_database):
    whole, layout = make_database(EVERY_TYPE, rows_of(30), name="whole.rfx")
    cut = whole.with_name("cut.rfx")  # its first records and its long texts cut off
    cut.write_bytes(whole.read_bytes()[:layout["data_block_pos"][0] + 4096 - 100])
    files = [three_files[0], cut, three_files[2]]
    frame, metadata = zazid.dask.read_rfx(files, with_metadata=True)
    # The frame and the metadata share the task that reads each file.
    graph = dask.base.collections_to_dsk([frame, metadata])
    assert sum("_read_file" in str(key) for key in graph) == len(files)
    got, metas = client.gather(client.compute([frame, metadata]))
    expected = [zazid.read_rfx(p) for p in files]
    pd.testing.assert_frame_equal(got, pd.concat([f for f, _ in expected]))
    assert metas == [m for _, m in expected]
    assert [bool(m.damaged) for m in metas] == [False, True, False]
    assert metas[1].file_name == str(cut)


def test_read_rfx_takes_a_glob_pattern(client, three_files):
    frame = zazid.dask.read_rfx(os.path.join(os.path.dirname(three_files[0]), "part*.rfx"))
    assert client.compute(frame.COUNT.count()).result() == 28  # 35 records, 7 without COUNT


def test_read_rfx_names_the_file_whose_columns_differ(client, three_files, make_database):
    other, _ = make_database([{"name": "NAME", "type": TEXT}], [["x"]], name="other.rfx")
    frame = zazid.dask.read_rfx([three_files[0], other])
    with pytest.raises(zazid.Error, match=f"^{other}: its columns differ"):
        client.compute(frame).result()


@pytest.fixture
def small(make_database):
    fields = [{"name": "ID", "type": INTEGER}, {"name": "X", "type": NUMBER},
              {"name": "WHEN", "type": DATE}, {"name": "WHO", "type": TEXT}]
    rows = [[1, 0.5, 1, 'say "hi", then\r\ngo'], [None, None, None, ""],
            [3, -2.25, 65535, b"Gr\x81\xe1e"]]  # Grüße in CP437, which auto is certain of
    return make_database, fields, rows


def test_convert_writes_what_rfxdump_writes(client, small, tmp_path):
    make_database, fields, rows = small
    inputs = [make_database(fields, rows, name=name)[0]
              for name in ("a.rfx", "b.RFX", "weird name;$(x).rfx")]
    out = tmp_path / "out"
    results = zazid.dask.convert(inputs, out, client=client)
    assert [r["status"] for r in results] == ["converted"] * 3
    assert [os.path.basename(r["output"]) for r in results] == [
        "a.csv", "b.csv", "weird_name___x_.csv"]
    assert all(r["records"] == 3 and r["damaged"] == 0 and r["error"] is None for r in results)
    with open(results[0]["output"], newline="", encoding="utf-8") as written:
        assert list(csv.reader(written)) == [
            ["ID", "X", "WHEN", "WHO"], ["1", "0.5", "1900-01-01", 'say "hi", then\r\ngo'],
            ["", "", "", ""], ["3", "-2.25", "2079-06-05", "Grüße"]]
    assert all(r["encoding"] == "CP437" and r["encoding_certain"] for r in results)


def test_convert_is_idempotent(client, small, tmp_path):
    make_database, fields, rows = small
    good, _ = make_database(fields, rows, name="good.rfx")
    bad = tmp_path / "bad.rfx"
    bad.write_bytes(b"not a database")
    out = tmp_path / "out"
    first = zazid.dask.convert([good, bad], out, format="jsonl", client=client)
    assert [r["status"] for r in first] == ["converted", "failed"]
    assert str(bad) in first[1]["error"] and first[1]["records"] is None
    assert first[1]["output"] is None  # none was written
    good_written = os.stat(first[0]["output"]).st_mtime_ns
    first_written = open(first[0]["output"], "rb").read()

    bad.write_bytes(good.read_bytes())  # the failure mended
    second = zazid.dask.convert([good, bad], out, format="jsonl", client=client)
    assert [r["status"] for r in second] == ["unchanged", "converted"]
    assert second[0]["records"] == 3
    assert os.stat(first[0]["output"]).st_mtime_ns == good_written
    # Other arguments make another output: converted again.
    third = zazid.dask.convert([good], out, format="jsonl", client=client, null="NULL")
    assert third[0]["status"] == "converted"

    # An output someone changed afterwards (in size, or only in time) is no
    # longer convert's: it is kept, and the input fails until it is removed.
    output = third[0]["output"]
    written = open(output, "rb").read()
    for change in (lambda: open(output, "ab").write(b"edited\n"),
                   lambda: os.utime(output, ns=(0, 0))):
        change()
        changed = open(output, "rb").read()
        again = zazid.dask.convert([good], out, format="jsonl", client=client)
        assert again[0]["status"] == "failed" and "not replacing it" in again[0]["error"]
        assert open(output, "rb").read() == changed
    os.unlink(output)
    again = zazid.dask.convert([good], out, format="jsonl", client=client)
    assert again[0]["status"] == "converted" and open(output, "rb").read() == first_written


def test_convert_keys_on_the_input_and_never_replaces_what_it_did_not_write(small, tmp_path):
    make_database, fields, rows = small
    (tmp_path / "a").mkdir()
    (tmp_path / "b").mkdir()
    a, _ = make_database(fields, rows, name="a/club.rfx")
    b, _ = make_database(fields, rows[:1], name="b/club.rfx")
    os.utime(b, ns=(os.stat(a).st_atime_ns, os.stat(a).st_mtime_ns))
    out = tmp_path / "out"
    assert zazid.dask.convert([a], out)[0]["records"] == 3
    # Another input of the same name, size and time: converted, not "unchanged".
    (second,) = zazid.dask.convert([b], out)
    assert second["status"] == "converted" and second["records"] == 1
    facts = json.loads(Path(second["manifest"]).read_text())
    assert facts["outputs"][0]["path"] == second["output"]
    assert facts["outputs"][0]["sha256"] == hashlib.sha256(
        Path(second["output"]).read_bytes()).hexdigest()

    # A file the user had there, and a link planted under an output's name:
    # neither is replaced, and the link's target is left alone.
    mine = out / "mine.csv"
    mine.write_text("the user's own\n")
    secret = tmp_path / "secret"
    secret.write_text("keep\n")
    os.symlink(secret, out / "linked.csv")
    os.symlink(tmp_path / "nowhere", out / "dangling.csv")
    for name in ("mine", "linked", "dangling"):
        path, _ = make_database(fields, rows, name=f"{name}.rfx")
        (result,) = zazid.dask.convert([path], out)
        assert result["status"] == "failed" and "not replacing it" in result["error"], name
    assert mine.read_text() == "the user's own\n" and secret.read_text() == "keep\n"
    assert not (tmp_path / "nowhere").exists()
    assert sorted(os.listdir(out / zazid.dask.STATE_DIR)) == [
        "club.csv.manifest.jsonl", "club.csv.state.json"]


def test_convert_without_a_client_runs_locally(small, tmp_path):
    make_database, fields, rows = small
    path, _ = make_database(fields, rows)
    (result,) = zazid.dask.convert([path], tmp_path / "out", format="sqlite")
    assert result["status"] == "converted" and result["output"].endswith(".sqlite")


@pytest.mark.parametrize("call, error", [
    (lambda p, o: zazid.dask.convert([p], o, format="xml"), "format"),
    (lambda p, o: zazid.dask.convert([p], o, usecols=["ID"]), "usecols"),
    (lambda p, o: zazid.dask.convert([p], o, on_damage="error"), "on_damage"),
    (lambda p, o: zazid.dask.convert([], o), "no files"),
    (lambda p, o: zazid.dask.read_rfx(os.path.join(o, "*.none")), "no files"),
])
def test_wrong_arguments(small, tmp_path, call, error):
    make_database, fields, rows = small
    path, _ = make_database(fields, rows)
    with pytest.raises(ValueError, match=error):
        call(path, str(tmp_path))


@pytest.mark.filterwarnings("ignore::zazid.DamageWarning")
def test_convert_reports_damage(client, small, tmp_path):
    make_database, fields, rows = small
    path, layout = make_database(fields, rows * 10)
    cut = tmp_path / "cut.rfx"  # the first records of the block are cut off
    cut.write_bytes(path.read_bytes()[:layout["data_block_pos"][0] + 4096 - 40])
    damaged = zazid.read_rfx(cut)[1].damaged
    assert damaged
    marked, skipped = (zazid.dask.convert([cut], tmp_path / mode, client=client,
                                          on_damage=mode)[0] for mode in ("mark", "skip"))
    assert marked["status"] == skipped["status"] == "damaged"
    assert marked["damaged"] == len(damaged) and marked["records"] == 30
    assert skipped["records"] == 30 - len({d.record for d in damaged})
    assert "record 1" in marked["error"]
    facts = json.loads(Path(marked["manifest"]).read_text())
    written = Path(marked["output"]).read_bytes()
    assert facts["outputs"][0]["sha256"] == hashlib.sha256(written).hexdigest()
    assert facts["records_in_index"] == 30


def test_convert_removes_an_output_past_max_output(make_database, tmp_path):
    records = [[r, "x" * 30000 if r == 0 else None] for r in range(3)]
    fields = [{"name": "ID", "type": INTEGER}, {"name": "NOTES", "type": LONG_TEXT}]
    path, _ = make_database(fields, records)
    out = tmp_path / "out"
    (result,) = zazid.dask.convert([path], out, max_output=10_000)
    assert result["status"] == "failed"
    assert "--max-output (10000 bytes)" in result["error"]
    assert not (out / "db.csv").exists()
    (result,) = zazid.dask.convert([path], out, max_output=100_000)
    assert result["status"] == "converted"
