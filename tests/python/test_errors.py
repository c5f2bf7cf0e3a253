"""zazid.Error for files that cannot be read; ValueError for wrong options."""

import os
import pathlib
import subprocess
import sys

import pytest

import _zazid_testkit as testkit
import zazid
from conftest import INTEGER, LONG_TEXT, TEXT


@pytest.fixture
def good(make_database):
    return make_database([{"name": "I", "type": INTEGER}], [[1], [2]])[0]


@pytest.mark.parametrize("make, code, says", [
    (lambda tmp: tmp / "absent.rfx", "no-such-file", "no such file"),
    (lambda tmp: tmp, "not-regular-file", "directory"),
    (lambda tmp: write(tmp / "zeros.rfx", bytes(4096)), "no-fields", "no fields"),
    (lambda tmp: write(tmp / "empty.rfx", b""), "not-a-database", "empty"),
    (lambda tmp: write(tmp / "short.rfx", b"RFX"), "not-a-database",
     "not a Reflex 2.0 database (too short)"),
])
def test_unreadable_files(tmp_path, make, code, says):
    path = make(tmp_path)
    with pytest.raises(zazid.Error) as raised:
        zazid.read_rfx(path)
    message = str(raised.value)
    assert message.startswith(f"{path}: ")
    assert says in message
    if code is not None:
        assert raised.value.code == code


def write(path, data):
    path.write_bytes(data)
    return path


def test_errors_from_every_entry_point(tmp_path):
    absent = tmp_path / "absent.rfx"
    for attempt in (lambda: zazid.read_rfx(absent), lambda: zazid.read_rfx_chunks(absent, 10),
                    lambda: zazid.open(absent)):
        with pytest.raises(zazid.Error, match="no such file"):
            attempt()


def test_unknown_encoding_is_refused_before_the_file_is_opened(good, tmp_path):
    with pytest.raises(ValueError, match="no-such-code-page"):
        zazid.read_rfx(tmp_path / "absent.rfx", encoding="no-such-code-page")
    with pytest.raises(ValueError) as raised:
        zazid.read_rfx(good, encoding="no-such-code-page")
    assert str(raised.value).startswith(str(good))
    assert "no-such-code-page" in str(raised.value)


@pytest.mark.parametrize("options, error", [
    ({"text": "unicode"}, ValueError),
    ({"on_damage": "ignore"}, ValueError),
    ({"row_offset": -1}, ValueError),
    ({"row_limit": -1}, ValueError),
    ({"row_limit": 1.5}, TypeError),
    ({"row_offset": "a"}, TypeError),
    ({"encoding": 437}, TypeError),
    ({"usecols": ["NOPE"]}, ValueError),
    ({"usecols": [1]}, ValueError),
    ({"usecols": "I"}, TypeError),
    ({"usecols": [None]}, TypeError),
    ({"encoding": ""}, ValueError),
])
def test_wrong_options(good, options, error):
    with pytest.raises(error):
        zazid.read_rfx(good, **options)


@pytest.mark.parametrize("chunksize", [0, -1, None, 2.0])
def test_wrong_chunksize(good, chunksize):
    with pytest.raises(ValueError, match="chunksize"):
        zazid.read_rfx_chunks(good, chunksize)


def test_host_services_become_global_on_import():
    # Without them in the global scope the filter cannot be loaded at all
    # ("undefined symbol: SYSNativeUnlock").
    probe = ("import ctypes; seen = lambda: hasattr(ctypes.CDLL(None), 'SYSNativeUnlock');"
             "before = seen(); import zazid; print(before, seen())")
    shown = subprocess.run([sys.executable, "-c", probe], capture_output=True, text=True,
                           check=True)
    assert shown.stdout.split() == ["False", "True"]


# A library preloaded into a child interpreter cuts the file short right
# after the reader maps it (see tests/tools/input_change_shim.cpp): the lost
# pages would raise SIGBUS and end the interpreter; the read raises instead.
SHIM = pathlib.Path(testkit.__file__).with_name("input_change_shim.so")
CUT_READ = """
import sys, zazid
try:
    for frame, _ in zazid.read_rfx_chunks(sys.argv[1], 2):
        pass
except zazid.Error as error:
    print(error.code, error, sep="|")
"""


@pytest.mark.skipif(not SHIM.exists(), reason="the input-changing library is not built")
def test_a_file_cut_short_while_read_raises_instead_of_ending_the_interpreter(make_database):
    notes = [[f"n{i}", chr(97 + i) * 30000] for i in range(8)]
    path, layout = make_database([{"name": "NAME", "type": TEXT},
                                  {"name": "NOTES", "type": LONG_TEXT}], notes)
    environment = dict(os.environ, LD_PRELOAD=str(SHIM), ZAZID_TEST_CHANGE_INPUT=str(path),
                       ZAZID_TEST_CHANGE="shorten",
                       ZAZID_TEST_CHANGE_TO=str(layout["long_text_block_pos"][0]),
                       ASAN_OPTIONS="verify_asan_link_order=0")
    run = subprocess.run([sys.executable, "-c", CUT_READ, str(path)], env=environment,
                         capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    code, message = run.stdout.strip().split("|")
    assert code == "changed-while-read"
    assert message.startswith(f"{path}: changed while it was read")
