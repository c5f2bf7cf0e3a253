"""Reflex 2.0 databases as SQLite tables, through the extension module rfx.

    import zazid.sqlite
    with zazid.sqlite.connect(files=["contacts.rfx"]) as conn:
        conn.execute("SELECT NAME, BALANCE FROM contacts WHERE BALANCE > 100")

Each file becomes a table named as rfxdump --output-dir names its output
(the file name without its extension, made distinct); the tables read the
files where they lie, converting nothing.
"""

import sqlite3

from . import _zazid
from ._library import sqlite_extension_path


def _quoted_identifier(name):
    return '"' + name.replace('"', '""') + '"'


def _string_literal(text):
    return "'" + text.replace("'", "''") + "'"


def open_table(conn, path, table, encoding=None, on_damage=None):
    """CREATE VIRTUAL TABLE table USING rfx(path, ...) on conn."""
    arguments = [_string_literal(str(path))]
    if encoding is not None:
        arguments.append("encoding=" + _string_literal(encoding))
    if on_damage is not None:
        arguments.append("on_damage=" + on_damage)
    conn.execute(f"CREATE VIRTUAL TABLE {_quoted_identifier(table)} USING rfx({', '.join(arguments)})")


def connect(database=":memory:", files=(), encoding=None, on_damage=None, **options):
    """An sqlite3 connection with the extension loaded and each of files opened
    as a table; options go to sqlite3.connect. The tables' names are the
    distinct stems of the files' names, as rfxdump --output-dir gives them."""
    conn = sqlite3.connect(database, **options)
    try:
        conn.enable_load_extension(True)
        try:
            conn.load_extension(sqlite_extension_path())
        finally:
            conn.enable_load_extension(False)
        paths = [str(path) for path in files]
        for path, table in zip(paths, _zazid.distinct_stems(paths)):
            open_table(conn, path, table, encoding=encoding, on_damage=on_damage)
    except BaseException:
        conn.close()
        raise
    return conn
