"""The SQLite extension through the real clients, Python's sqlite3 module and
the sqlite3 shell: its tables hold what rfxdump -f sqlite writes."""

import shutil
import sqlite3
import subprocess

import pytest

import zazid
import zazid.sqlite
from zazid._library import rfxdump_path
from conftest import EVERY_TYPE, INTEGER, LONG_TEXT, NUMBER, TEXT, rows_of
from test_damage import count_too_large, cut_in_data_block, long_text_missing

SHELL = shutil.which("sqlite3")
needs_shell = pytest.mark.skipif(SHELL is None, reason="the sqlite3 shell is not installed")

# Texts of letters beyond ASCII, stored in each code page's own bytes.
WORDS = ["Müller", "Ærø", "naïve café", "Ωmega"]


def connection():
    conn = sqlite3.connect(":memory:")
    conn.enable_load_extension(True)
    conn.load_extension(zazid.sqlite_extension_path())
    return conn


def literal(text):
    return "'" + str(text).replace("'", "''") + "'"


def create(conn, path, table="t", options=""):
    conn.execute(f"CREATE VIRTUAL TABLE {table} USING rfx({literal(path)}{options})")


def typed(rows):
    return [tuple((value, type(value).__name__) for value in row) for row in rows]


def rfxdump_table(path, tmp_path, *options):
    """The rows, columns and declared types of the table rfxdump -f sqlite writes."""
    out = tmp_path / "rfxdump.sqlite"
    out.unlink(missing_ok=True)
    # It exits 1 for a file with damaged values, whose table it writes all the same.
    done = subprocess.run([rfxdump_path(), "-q", "-f", "sqlite", "--table", "t", "-o", str(out),
                           *options, str(path)], capture_output=True)
    assert done.returncode in (0, 1) and out.exists(), done.stderr
    with sqlite3.connect(out) as written:
        rows = written.execute("SELECT * FROM t").fetchall()
        columns = written.execute("SELECT name, type FROM pragma_table_info('t')").fetchall()
    return rows, columns


def code_page_database(make_database, encoding, name="Größe"):
    rows = [[word.encode(encoding, "replace"), (word * 30).encode(encoding, "replace")]
            for word in WORDS]
    rows.append([b"odd \x81\x90\x9d", b"\x8d" * 200])  # bytes CP1252 does not define
    fields = [{"name": name.encode(encoding, "replace"), "type": TEXT},
              {"name": "NOTES", "type": LONG_TEXT}]
    return make_database(fields, rows, name=f"{encoding}.rfx")[0]


def long_texts(make_database):
    # Long texts of many pieces, inline and in blocks, with a control byte last.
    rows = [[i, "x" * (127 + i), ("block", "ab\r\n" * (40 * i) + "end\t")] for i in range(1, 9)]
    fields = [{"name": "I", "type": INTEGER}, {"name": "T", "type": TEXT, "width": 250},
              {"name": "L", "type": LONG_TEXT}]
    return make_database(fields, rows, name="long.rfx")[0]


# name: (build(make_database) -> path, encoding or None for the default)
CASES = {
    "every-type": (lambda make: make(EVERY_TYPE, rows_of(300), exponent=0)[0], None),
    "long-texts": (long_texts, None),
    "count-too-large": (lambda make: count_too_large(make)[0], None),
    "long-text-missing": (lambda make: long_text_missing(make)[0], None),
    "cut-in-data-block": (lambda make: cut_in_data_block(make)[0], None),
    "cp437": (lambda make: code_page_database(make, "cp437"), None),
    "cp850": (lambda make: code_page_database(make, "cp850"), "cp850"),
    "cp850-found": (lambda make: code_page_database(make, "cp850"), None),
    "cp1252-found": (lambda make: code_page_database(make, "cp1252"), None),
    "cp1252": (lambda make: code_page_database(make, "cp1252"), "cp1252"),
    # Raw names are the stored bytes, no UTF-8 for a reader to decode: an ASCII one.
    "raw": (lambda make: code_page_database(make, "cp850", "SIZE"), "raw"),
}


def encoding_options(encoding):
    """rfxdump's options and rfx's arguments for an encoding (None: the default)."""
    if encoding is None:
        return [], ""
    return ["-e", encoding], f", encoding={encoding}"


@pytest.mark.parametrize("case", CASES, ids=list(CASES))
def test_a_table_holds_what_rfxdump_writes(make_database, tmp_path, case):
    build, encoding = CASES[case]
    path = build(make_database)
    options, arguments = encoding_options(encoding)
    expected, columns = rfxdump_table(path, tmp_path, *options)
    conn = connection()
    create(conn, path, options=arguments)
    assert conn.execute("SELECT name, type FROM pragma_table_info('t')").fetchall() == columns
    assert typed(conn.execute("SELECT * FROM t").fetchall()) == typed(expected)
    # Each column alone, as a query that reads only it: the same values.
    for index, (name, _) in enumerate(columns):
        quoted = '"' + name.replace('"', '""') + '"'
        alone = conn.execute(f"SELECT {quoted} FROM t").fetchall()
        assert typed(alone) == typed([(row[index],) for row in expected])
    skipped, _ = rfxdump_table(path, tmp_path, "--on-damage", "skip", *options)
    create(conn, path, "s", ", on_damage=skip" + arguments)
    assert typed(conn.execute("SELECT * FROM s").fetchall()) == typed(skipped)


@needs_shell
@pytest.mark.parametrize("case", ["every-type", "cut-in-data-block", "cp850", "raw"])
def test_the_shell_shows_what_it_shows_for_rfxdumps_table(make_database, tmp_path, case):
    build, encoding = CASES[case]
    path = build(make_database)
    options, arguments = encoding_options(encoding)
    rfxdump_table(path, tmp_path, *options)
    script = (f".load {zazid.sqlite_extension_path()}\n"
              f"CREATE VIRTUAL TABLE t USING rfx({literal(path)}{arguments});\n"
              ".mode quote\nSELECT * FROM t;\nSELECT typeof(rowid), count(*) FROM t;\n")
    shown = subprocess.run([SHELL, "-batch", "-bail", ":memory:"], input=script, capture_output=True,
                           text=True, check=True).stdout
    written = subprocess.run([SHELL, "-batch", str(tmp_path / "rfxdump.sqlite"), ".mode quote",
                              "SELECT * FROM t;", "SELECT typeof(rowid), count(*) FROM t;"],
                             capture_output=True, text=True, check=True).stdout
    assert shown == written


@needs_shell
def test_a_shell_session_looks_up_lists_and_refuses(make_database, tmp_path):
    path, _ = make_database(EVERY_TYPE, rows_of(300), exponent=0)
    missing = tmp_path / "missing.rfx"
    script = (f".load {zazid.sqlite_extension_path()}\n"
              f"CREATE VIRTUAL TABLE t USING rfx({literal(path)});\n"
              "SELECT rowid, NAME, COUNT FROM t WHERE rowid IN (2, 299);\n"
              "SELECT count(*), min(rowid), max(_record) FROM t WHERE rowid BETWEEN 100 AND 149;\n"
              f"SELECT name, records, fields, whole FROM rfx_files({literal(tmp_path)});\n"
              f"CREATE VIRTUAL TABLE gone USING rfx({literal(missing)});\n"
              "CREATE TABLE log(n);\n"
              "CREATE TRIGGER copy AFTER INSERT ON log BEGIN SELECT count(*) FROM t; END;\n"
              "INSERT INTO log VALUES (1);\n"
              "DELETE FROM t;\n")
    shell = subprocess.run([SHELL, "-batch", ":memory:"], input=script, capture_output=True, text=True)
    assert shell.stdout.splitlines() == ["2|name 1|-49", "299|name 298|", "50|100|149",
                                         "db|300|6|1"]
    errors = shell.stderr.splitlines()
    assert len(errors) == 3
    assert errors[0].endswith(f"{missing}: no such file")
    assert errors[1].endswith("unsafe use of virtual table \"t\"")
    assert errors[2].endswith("table t may not be modified")


@pytest.fixture
def blocks_table(make_database):
    """300 records over many 1 KB data blocks, and a connection with them as t."""
    path, layout = make_database(EVERY_TYPE, rows_of(300), exponent=0)
    assert len(layout["data_block_pos"]) > 10
    conn = connection()
    create(conn, path)
    return conn, path


@pytest.mark.parametrize("where", [
    "rowid = 1", "rowid = 300", "rowid = 117", "rowid = 301", "rowid = 0", "rowid = -5",
    "rowid = NULL", "rowid = 117.5", "rowid = '117'", "rowid = 'abc'", "_record = 42",
    "rowid BETWEEN 20 AND 45", "rowid > 290", "rowid >= 290", "rowid < 3", "rowid <= 3",
    "rowid > 20.5 AND rowid < 25.5", "rowid > 100 AND _record <= 110 AND rowid <> 105",
    "rowid IN (5, 250, 7)", "rowid > 9223372036854775807", "rowid < -9223372036854775808",
    "rowid > 1e300", "rowid < 1e300 AND rowid > 298", "rowid > 250 LIMIT 3 OFFSET 2",
])
def test_record_number_constraints_give_the_rows_a_scan_gives(blocks_table, where):
    conn, _ = blocks_table
    every = conn.execute("SELECT rowid, * FROM t ORDER BY +rowid").fetchall()
    # The same condition on a copy of every row, which SQLite checks itself.
    conn.execute("CREATE TEMP TABLE copy AS SELECT rowid AS _record, * FROM t")
    assert len(every) == 300 and [row[0] for row in every] == list(range(1, 301))
    found = conn.execute(f"SELECT rowid, * FROM t WHERE {where}").fetchall()
    copied = conn.execute(
        f"SELECT _record, NAME, AMOUNT, BORN, COUNT, NOTES, SPARE FROM copy WHERE "
        f"{where.replace('rowid', '_record')}").fetchall()
    assert typed(found) == typed(copied)


def test_lookups_and_limits_read_only_the_records_they_need(make_database):
    # Records 1 to 4 are cut off: a scan fails on them under on_damage=error,
    # a lookup of a later record goes straight to it.
    path, _ = cut_in_data_block(make_database)
    conn = connection()
    create(conn, path, options=", on_damage=error")
    assert conn.execute("SELECT rowid, I, T FROM t WHERE rowid = 9").fetchall() == [(9, 8, "text 8")]
    assert conn.execute("SELECT rowid FROM t WHERE rowid > 20 LIMIT 1").fetchall() == [(21,)]
    with pytest.raises(sqlite3.OperationalError, match="record 1, column I"):
        conn.execute("SELECT I FROM t").fetchall()
    # The last records lie outside their block: a LIMIT stops before them.
    path, _ = count_too_large(make_database)
    create(conn, path, "tail", ", on_damage=error")
    assert conn.execute("SELECT count(*) FROM (SELECT I FROM tail LIMIT 10)").fetchone() == (10,)
    with pytest.raises(sqlite3.OperationalError, match="outside its data block"):
        conn.execute("SELECT count(*) FROM tail").fetchall()


def test_hidden_columns_and_location(make_database, tmp_path):
    path, _ = cut_in_data_block(make_database)
    expected, _ = rfxdump_table(path, tmp_path, "--with-location")
    conn = connection()
    create(conn, path)
    assert [c[1] for c in conn.execute("PRAGMA table_info(t)")] == ["I", "T", "L"]
    hidden = conn.execute("SELECT name, hidden FROM pragma_table_xinfo('t') WHERE hidden").fetchall()
    assert hidden == [("_record", 1), ("_block", 1), ("_offset", 1), ("_damage", 1)]
    rows = conn.execute("SELECT *, _record, _block, _offset FROM t").fetchall()
    assert typed(rows) == typed(expected)
    assert conn.execute("SELECT count(*) FROM t WHERE _record <> rowid").fetchone() == (0,)
    damage = dict(conn.execute("SELECT rowid, _damage FROM t WHERE _damage IS NOT NULL"))
    assert damage[1] == "I: slot-past-end; T: slot-past-end; L: slot-past-end"
    assert damage[6] == "L: long-text-block-missing"
    assert 5 not in damage and len(damage) == 4 + sum(1 for r in range(5, 31) if r % 4 != 1)
    # A field named like a hidden column keeps its name; the hidden one moves.
    named, _ = make_database([{"name": "_record", "type": INTEGER}], [[7], [8]], name="named.rfx")
    create(conn, named, "n")
    assert conn.execute("SELECT _record, _record_2 FROM n").fetchall() == [(7, 1), (8, 2)]


def test_the_damage_policies(make_database):
    path, _ = long_text_missing(make_database)
    conn = connection()
    create(conn, path, "marked", ", on_damage=mark")
    create(conn, path, "skipped", ", on_damage=skip")
    create(conn, path, "failing", ", on_damage=error")
    assert conn.execute("SELECT I, T, L, _damage FROM marked WHERE rowid = 5").fetchall() == \
        [(4, "text 4", None, "L: long-text-block-missing")]
    assert conn.execute("SELECT count(*), sum(rowid = 5) FROM skipped").fetchone() == (29, 0)
    assert conn.execute("SELECT count(*) FROM failing WHERE rowid < 5").fetchone() == (4,)
    with pytest.raises(sqlite3.OperationalError) as raised:
        conn.execute("SELECT I FROM failing").fetchall()
    message = str(raised.value)
    assert message.startswith(f"{path}: record 5, column L, offset 0x")
    assert message.endswith(": the long text's block is not in the file (on_damage=error)")


def test_rfx_files_lists_a_folder_and_opens_every_file(make_database, tmp_path):
    folder = tmp_path / "archive"
    folder.mkdir()
    make_database(EVERY_TYPE, rows_of(10), name="archive/one.rfx")
    make_database(EVERY_TYPE, rows_of(3), name="archive/two.dat")
    make_database(EVERY_TYPE, rows_of(4), name="archive/two.rfx")  # the same stem
    damaged, _ = long_text_missing(make_database)
    shutil.copy(damaged, folder / "three.rfx")
    (folder / "notes.txt").write_text("not a database")
    (folder / "sub").mkdir()
    conn = connection()
    code_page_database(make_database, "cp1252")
    shutil.move(tmp_path / "cp1252.rfx", folder / "western.rfx")
    listed = conn.execute("SELECT path, name, records, fields, code_page, code_page_certain, whole, "
                          "error IS NULL FROM rfx_files(?)", (str(folder),)).fetchall()
    # Texts of ASCII alone read alike in every code page: the DOS one is taken.
    assert listed[:-1] == [
        (str(folder / "notes.txt"), "notes", None, None, None, None, None, 0),
        (str(folder / "one.rfx"), "one", 10, 6, "CP437", 1, 1, 1),
        (str(folder / "three.rfx"), "three", 30, 3, "CP437", 1, 0, 1),
        (str(folder / "two.dat"), "two", 3, 6, "CP437", 1, 1, 1),
        (str(folder / "two.rfx"), "two-2", 4, 6, "CP437", 1, 1, 1),
    ]
    # A few Western words: a code page is found, certainly or not.
    western = listed[-1]
    assert western[:4] == (str(folder / "western.rfx"), "western", 5, 2)
    assert western[4].startswith("CP") and western[5] in (0, 1) and western[6:] == (1, 1)
    assert conn.execute("SELECT count(*) FROM rfx_files(?)", (str(folder / "*.rfx"),)).fetchone() == (4,)
    for (sql,) in conn.execute("SELECT sql FROM rfx_files(?, 'cp850') WHERE error IS NULL",
                               (str(folder),)).fetchall():
        conn.execute(sql)
    assert conn.execute('SELECT (SELECT count(*) FROM one), (SELECT count(*) FROM "two-2"), '
                        "(SELECT count(*) FROM three)").fetchone() == (10, 4, 30)
    with pytest.raises(sqlite3.OperationalError, match="rfx_files takes a glob pattern"):
        conn.execute("SELECT * FROM rfx_files").fetchall()


def test_refusals(tmp_path, make_database):
    conn = connection()
    not_a_database = tmp_path / "short.rfx"
    not_a_database.write_bytes(b"short")
    shown = subprocess.run([rfxdump_path(), "-f", "sqlite", "-o", str(tmp_path / "x.sqlite"),
                            str(not_a_database)], capture_output=True, text=True)
    message = shown.stderr.splitlines()[0].removeprefix("rfxdump: ")
    with pytest.raises(sqlite3.OperationalError) as raised:
        create(conn, not_a_database)
    assert str(raised.value) == message
    path, _ = make_database(EVERY_TYPE, rows_of(3))
    for arguments, problem in [
            ("", "rfx takes"), (f"{literal(path)}, color=red", "unknown argument"),
            (f"{literal(path)}, on_damage=ignore", "on_damage takes mark, skip or error"),
            (f"{literal(path)}, encoding=no-such-code-page", "no-such-code-page"),
            (f"{literal(path)}, on_damage=skip, on_damage=mark", "on_damage is given twice"),
            ('"' + str(path) + '"', "SQL string"),
            (literal(tmp_path / "missing.rfx"), "missing.rfx")]:
        with pytest.raises(sqlite3.OperationalError, match=problem):
            conn.execute(f"CREATE VIRTUAL TABLE bad USING rfx({arguments})")
    with pytest.raises(sqlite3.OperationalError):
        conn.execute("SELECT * FROM rfx").fetchall()  # no table without a file


def test_read_only_and_direct_only(make_database, tmp_path):
    path, _ = make_database(EVERY_TYPE, rows_of(3))
    stored = tmp_path / "stored.sqlite"
    conn = sqlite3.connect(stored)
    conn.enable_load_extension(True)
    conn.load_extension(zazid.sqlite_extension_path())
    create(conn, path)
    for change in ["INSERT INTO t(NAME) VALUES ('x')", "UPDATE t SET NAME = 'x'", "DELETE FROM t"]:
        with pytest.raises(sqlite3.OperationalError, match="may not be modified"):
            conn.execute(change)
    conn.execute("CREATE TABLE log(n)")
    conn.execute("CREATE TRIGGER copy AFTER INSERT ON log BEGIN "
                 "INSERT INTO log SELECT count(*) FROM t; END")
    with pytest.raises(sqlite3.OperationalError, match="unsafe use of virtual table"):
        conn.execute("INSERT INTO log VALUES (1)")
    conn.execute("CREATE VIEW v AS SELECT NAME FROM t")
    with pytest.raises(sqlite3.OperationalError, match="unsafe use of virtual table"):
        conn.execute("SELECT * FROM v").fetchall()
    conn.commit()
    conn.close()
    # The table is in the schema: a new connection that loads the extension reads it.
    again = sqlite3.connect(stored)
    again.enable_load_extension(True)
    again.load_extension(zazid.sqlite_extension_path())
    assert again.execute("SELECT count(*) FROM t").fetchone() == (3,)


def test_connect_opens_the_files_as_tables(make_database, tmp_path):
    (tmp_path / "a").mkdir()
    one, _ = make_database(EVERY_TYPE, rows_of(5), name="a/db.rfx")
    two, _ = make_database(EVERY_TYPE, rows_of(7))  # the same stem: the table db-2
    with zazid.sqlite.connect(files=[one, two], on_damage="error") as conn:
        assert conn.execute('SELECT (SELECT count(*) FROM db), (SELECT count(*) FROM "db-2")'
                            ).fetchone() == (5, 7)
        assert conn.execute("SELECT NAME FROM db WHERE rowid = 2").fetchone() == ("name 1",)
