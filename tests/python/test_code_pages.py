"""The code page read_rfx finds or is given: metadata, and zazid.EncodingWarning
once per file where it is in doubt."""

import warnings

import pytest

import zazid
from conftest import TEXT

POLISH = ["Łódź", "Wrocław", "Kraków", "Gdańsk", "Zofia Wąsowska", "Bolesław Żółkiewski"]


@pytest.fixture
def names(make_database):
    """names(texts, code_page, name=...) -> path of a database of those texts."""
    def make(texts, code_page, name="names.rfx"):
        path, _ = make_database([{"name": "NAME", "type": TEXT}],
                                [[t.encode(code_page)] for t in texts], name=name)
        return path
    return make


def encoding_warnings(read):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = read()
    return result, [str(w.message) for w in caught if issubclass(w.category, zazid.EncodingWarning)]


def test_auto_finds_the_code_page_and_says_how_sure(names):
    (frame, meta), told = encoding_warnings(lambda: zazid.read_rfx(names(POLISH, "cp852")))
    assert list(frame.NAME) == POLISH
    assert (meta.encoding, meta.encoding_certain) == ("CP852", True)
    assert meta.encoding_candidates[0][0] == "CP852"
    assert len(meta.encoding_candidates) == 20
    assert told == []

    path = names(["äöü"], "cp437", name="tiny.rfx")
    (_, meta), told = encoding_warnings(lambda: zazid.read_rfx(path))
    assert meta.encoding_certain is False
    assert len(told) == 1 and told[0].startswith(f"{path}: texts read as ")
    assert told[0].endswith("also fits; give encoding= to choose")
    # Given by name, the code page is taken and certain.
    (frame, meta), told = encoding_warnings(lambda: zazid.read_rfx(path, encoding="cp437"))
    assert (frame.NAME[0], meta.encoding, meta.encoding_certain, told) == ("äöü", "cp437", True, [])
    # A list chooses among its own.
    (frame, meta), _ = encoding_warnings(
        lambda: zazid.read_rfx(names(POLISH, "cp1250", name="w.rfx"), encoding="CP852,CP1250"))
    assert (meta.encoding, list(frame.NAME)) == ("CP1250", POLISH)


def test_a_wrong_code_page_is_told_once_per_file(names):
    path = names(["Bruno Müller", "München", "Jürgen Köhler", "Grüße aus Köln", "Straße",
                  "Bärbel Höß", "Zürich"], "cp437")
    (frame, _), told = encoding_warnings(lambda: zazid.read_rfx(path, encoding="cp1252"))
    assert frame.NAME[0] == "Bruno M\ufffdller"
    assert told == [
        f'{path}: texts read implausibly as cp1252; CP437 reads them well; give encoding="CP437" '
        "if that is their code page",
        f"{path}: 5 bytes in 5 texts not defined in cp1252 were read as U+FFFD; see encoding="]
    # In chunks and record by record, once per file too.
    _, told = encoding_warnings(lambda: list(zazid.read_rfx_chunks(path, 1, encoding="cp1252")))
    assert len(told) == 2 and told[1].startswith(f"{path}: 5 bytes in 5 texts")

    def iterate():
        with zazid.open(path, encoding="cp1252") as database:
            return list(database)
    _, told = encoding_warnings(iterate)
    assert len(told) == 2


def test_stored_texts_tell_the_bytes_their_code_page_does_not_define(names):
    # Texts handed out as stored bytes are never decoded for the caller, yet
    # the warning counts what decoding them would meet, as for str.
    path = names(["Bruno Müller", "München", "Jürgen Köhler", "Grüße aus Köln", "Straße",
                  "Bärbel Höß", "Zürich"], "cp437")

    def iterate():
        with zazid.open(path, encoding="cp1252", text="bytes") as database:
            return [row[0] for row in database]
    for read in (lambda: list(zazid.read_rfx(path, encoding="cp1252", text="bytes")[0].NAME),
                 lambda: [t for f, _ in zazid.read_rfx_chunks(path, 2, encoding="cp1252",
                                                              text="bytes") for t in f.NAME],
                 iterate):
        texts, told = encoding_warnings(read)
        assert texts[:2] == ["Bruno Müller".encode("cp437"), "München".encode("cp437")]
        assert len(told) == 2 and told[1].startswith(f"{path}: 5 bytes in 5 texts not defined")
    # The records passed over were read too.
    _, told = encoding_warnings(lambda: zazid.read_rfx(path, encoding="cp1252", text="bytes",
                                                       row_offset=6))
    assert told[1].startswith(f"{path}: 5 bytes in 5 texts")
    _, told = encoding_warnings(lambda: zazid.read_rfx(path, encoding="raw", text="bytes"))
    assert told == []


def test_unknown_candidates_are_refused(names):
    path = names(POLISH, "cp852")
    with pytest.raises(ValueError, match="unknown encoding"):
        zazid.read_rfx(path, encoding="CP852,UTF-8")


def test_dask_collects_the_choice_of_each_file(names):
    import zazid.dask
    polish = names(POLISH, "cp852", name="pl.rfx")
    tiny = names(["äöü"], "cp437", name="tiny.rfx")
    found = zazid.dask.code_pages([polish, tiny])
    assert [(f["path"], f["certain"]) for f in found] == [(str(polish), True), (str(tiny), False)]
    assert found[0]["encoding"] == "CP852" and found[0]["candidates"][0][0] == "CP852"
