"""read_rfx, read_rfx_chunks and open: databases into pandas and Python."""

import dataclasses
import os
import sys
import warnings
from typing import Iterator, Tuple

import numpy as np
import pandas as pd

from . import _library, _zazid
from ._metadata import Damage, DamageWarning, EncodingWarning, Field, Metadata

TEXT_MODES = ("str", "bytes")
# The columns with_location adds after the data columns, as rfxdump names them:
# the record's number in file order, its data block's and its slot's file positions.
LOCATION_COLUMNS = ("_record", "_block", "_offset")
# Records read per call while iterating over an open database.
ROWS_PER_FETCH = 1024
# What each on_damage does with a damaged record, for the warning.
DAMAGE_OUTCOMES = {"mark": "they are missing from the frame", "skip": "their records are left out"}
# The package's own files: a warning names the first caller outside them.
PACKAGE_DIRECTORY = os.path.dirname(os.path.abspath(__file__)) + os.sep
# A chunk of read_rfx_chunks ends early once its texts hold more than this
# many bytes and more than the whole file: only texts that many records name
# again and again make that much, and memory then follows a chunk's bytes,
# not its rows.
CHUNK_TEXT_BYTES = 8 << 20


def _check_options(path, encoding, row_offset, row_limit, text, max_output):
    """Refuses wrong options before the file is opened: TypeError for a value
    of the wrong type, ValueError for a wrong value of the right one."""
    if not isinstance(encoding, str):
        raise TypeError(f"encoding must be a code page name, not {encoding!r}")
    if not encoding:
        raise ValueError(f"encoding must be a code page name, not {encoding!r}")
    if not _zazid.known_encoding(encoding):
        raise ValueError(f'{path}: unknown encoding "{encoding}" (give "auto", a list of '
                         'candidates such as "CP850,CP852,CP1250", a code page name that iconv '
                         "knows, e.g. CP437, CP850, CP1252, or raw)")
    if not isinstance(row_offset, int):
        raise TypeError(f"row_offset must be an integer of at least 0, not {row_offset!r}")
    if row_offset < 0:
        raise ValueError(f"row_offset must be an integer of at least 0, not {row_offset!r}")
    if row_limit is not None and not isinstance(row_limit, int):
        raise TypeError(f"row_limit must be None or an integer of at least 0, not {row_limit!r}")
    if row_limit is not None and row_limit < 0:
        raise ValueError(f"row_limit must be None or an integer of at least 0, not {row_limit!r}")
    if text not in TEXT_MODES:
        raise ValueError(f'text must be "str" or "bytes", not {text!r}')
    if max_output is not None and (not isinstance(max_output, int) or isinstance(max_output, bool)):
        raise TypeError(f"max_output must be None or a number of bytes, not {max_output!r}")
    if max_output is not None and max_output < 0:
        raise ValueError(f"max_output must be None or a number of bytes, not {max_output!r}")


class _Source:
    """An open database with the chosen columns and its metadata, read once."""

    def __init__(self, path, *, encoding="auto", usecols=None, row_offset=0, row_limit=None,
                 text="str", on_damage="mark", with_location=False, max_output=None):
        self.path = os.fspath(path)
        self.on_damage = on_damage
        self.warned = False  # a DamageWarning is given once per file read
        _check_options(self.path, encoding, row_offset, row_limit, text, max_output)
        self.reader = _zazid.Reader(_library.filter_path(), self.path, encoding, row_offset,
                                    row_limit, text == "bytes", on_damage, bool(with_location),
                                    max_output)
        names = self.reader.column_names
        fields = tuple(
            Field(name=f["name"], column=column, kind=f["kind"], width=f["width"],
                  type_code=f["type_code"], subtype=f["subtype"],
                  display_flags=f["display_flags"], display_param=f["display_param"],
                  alignment=f["alignment"], stored_name=f["stored_name"])
            for f, column in zip(self.reader.fields, names))
        self.selected = _selected_fields(names, usecols, self.path)
        self.columns = [names[i] for i in self.selected]
        self.location_columns = list(LOCATION_COLUMNS) if with_location else []
        code_page = self.reader.code_page
        self.metadata = Metadata(
            file_name=self.path, encoding=code_page["encoding"], column_names=list(names),
            column_kinds={f.column: f.kind for f in fields}, fields=fields,
            record_count=self.reader.records_in_index, filter_version=_library.filter_version(),
            encoding_certain=code_page["certain"],
            encoding_candidates=tuple(code_page["candidates"]))
        self.rows_read = 0
        self.undefined_told = False
        doubt = _code_page_doubt(code_page)
        if doubt:
            warnings.warn(f"{self.path}: {doubt}", EncodingWarning,
                          stacklevel=_caller_stack_level())

    def warn_undefined(self):
        """Warns, once, at the end of the records, of the text bytes the code
        page does not define."""
        if self.undefined_told:
            return
        count, texts = self.reader.undefined_bytes
        if count:
            self.undefined_told = True
            warnings.warn(
                f"{self.path}: {count} {'byte' if count == 1 else 'bytes'} in {texts} "
                f"{'text' if texts == 1 else 'texts'} not defined in {self.metadata.encoding} "
                "were read as U+FFFD; see encoding=", EncodingWarning,
                stacklevel=_caller_stack_level())

    def frame(self, rows, most_text_bytes=None):
        """The next rows (at most `rows`, fewer where their texts reach
        most_text_bytes) as a DataFrame, and their metadata."""
        count, columns, location = self.reader.read_columns(self.selected, rows, most_text_bytes)
        arrays = [_column_values(column) for column in columns]
        if location is not None:
            arrays.extend(location)
        index = pd.RangeIndex(self.rows_read, self.rows_read + count)
        self.rows_read += count
        # Keyed by position and named after: given its column names, pandas
        # would first gather the arrays in an object Series, turning every
        # integer column into an array of Python ints.
        frame = pd.DataFrame(dict(enumerate(arrays)), index=index, copy=False)
        frame.columns = self.columns + self.location_columns
        if self.reader.finished:
            self.warn_undefined()
        return frame, self._metadata_with_damage()

    def _metadata_with_damage(self):
        names = self.metadata.column_names
        damaged = [
            Damage(record=d["record"], column=None if d["field"] is None else names[d["field"]],
                   offset=d["offset"], reason=d["reason"], block=d["block"],
                   description=d["description"])
            for d in self.reader.take_damage()]
        if damaged and not self.warned:
            self.warned = True
            warnings.warn(_damage_warning(self.path, damaged, self.on_damage), DamageWarning,
                          stacklevel=_caller_stack_level())
        return dataclasses.replace(self.metadata, damaged=damaged)


def _caller_stack_level():
    """warnings.warn's stacklevel, for its caller, of the first function
    outside this package on the stack: the user's line that read the file."""
    frame = sys._getframe(1)  # the function that warns: level 1
    level = 1
    while frame is not None and frame.f_code.co_filename.startswith(PACKAGE_DIRECTORY):
        frame = frame.f_back
        level += 1
    return level


def _damage_warning(path, damaged, on_damage):
    """The warning for the first damage met in a file read."""
    first = damaged[0]
    where = f"record {first.record}" + (f", column {first.column}" if first.column else "")
    outcome = DAMAGE_OUTCOMES.get(on_damage)
    said = f"; {outcome} (on_damage={on_damage!r})" if outcome else ""
    return (f"{path}: damaged values, the first in {where}: {first.description}{said}; "
            "the metadata's damaged lists each")


def _code_page_doubt(code_page):
    """What EncodingWarning says of the code page settled at open, or None:
    as rfxdump's line, with encoding= for --encoding."""
    named = code_page["encoding"]
    if code_page["better"]:
        return (f"texts read implausibly as {named}; {code_page['better']} reads them well; "
                f"give encoding=\"{code_page['better']}\" if that is their code page")
    if code_page["detected"] and not code_page["certain"]:
        return (f"texts read as {named} ({code_page['description']}); "
                f"{code_page['runner_up']} also fits; give encoding= to choose")
    return None


def _selected_fields(names, usecols, path):
    """Field indices for usecols (column names or positions), in file order."""
    if usecols is None:
        return list(range(len(names)))
    if isinstance(usecols, (str, int)):
        raise TypeError("usecols must be a list of column names or positions")
    wanted = set()
    for column in usecols:
        if isinstance(column, str):
            if column not in names:
                raise ValueError(f"{path}: no column {column!r}; its columns are {names}")
            wanted.add(names.index(column))
        elif isinstance(column, (int, np.integer)) and not isinstance(column, bool):
            if not 0 <= column < len(names):
                raise ValueError(f"{path}: no column {column}; it has {len(names)}")
            wanted.add(int(column))
        else:
            raise TypeError(f"usecols holds {column!r}: neither a column name nor a position")
    return sorted(wanted)


def _column_values(column):
    kind = column[0]
    if kind == "number":
        return column[1]
    if kind == "integer":
        return pd.arrays.IntegerArray(column[1], column[2])
    if kind == "date":
        return column[1].view("M8[ns]")
    if kind == "text":
        return column[1]
    return np.full(column[1], None, dtype=object)


def read_rfx(path, *, encoding="auto", usecols=None, row_offset=0, row_limit=None, text="str",
             on_damage="mark", with_location=False,
             max_output=None) -> Tuple[pd.DataFrame, Metadata]:
    """Reads a Reflex 2.0 database into a DataFrame.

    Columns are named as rfxdump names them. dtypes: text object (str, or
    bytes with text="bytes"), number float64 (NaN without a value), integer
    Int32 (<NA>), date datetime64[ns] (NaT); a field whose type carries no
    value is an object column of None. usecols picks columns by name or
    position (kept in file order); row_offset records are passed over, then
    at most row_limit are read. on_damage: "mark" keeps a damaged record with
    its damaged values missing, "skip" leaves it out, "error" raises
    zazid.Error; either way metadata.damaged lists what was damaged.
    with_location adds the int64 columns _record (the record's number in file
    order), _block and _offset (its data block's and slot's file positions);
    a field of the database named like one of them is then renamed (_record_2).
    encoding: "auto" (the default) finds the code page from the texts among
    20 DOS and Windows code pages, a list ("CP850,CP852,CP1250") chooses
    among those, a name forces one, "raw" keeps the stored bytes;
    metadata.encoding, encoding_certain and encoding_candidates tell what
    was chosen, and a zazid.EncodingWarning says when it is in doubt.
    A file with damaged values gives one zazid.DamageWarning.
    max_output (bytes, None for no limit) bounds the texts read: one long
    text may be named by every record, so a small file can stand for
    gigabytes; once the texts read pass it, zazid.Error (code
    "output-too-large") is raised and nothing is returned. Numbers, dates
    and integers are not counted: they take no more than their records do
    in the file.
    """
    source = _Source(path, encoding=encoding, usecols=usecols, row_offset=row_offset,
                     row_limit=row_limit, text=text, on_damage=on_damage,
                     with_location=with_location, max_output=max_output)
    return source.frame(_zazid.SIZE_MAX)


def read_rfx_chunks(path, chunksize, **options) -> Iterator[Tuple[pd.DataFrame, Metadata]]:
    """Yields (DataFrame, Metadata) of at most chunksize rows each.

    The database is opened once and its metadata read once; each chunk's
    metadata lists the damage of its own rows, and the first chunk with damage
    gives one zazid.DamageWarning for the file. A chunk ends early, before
    chunksize rows, once its texts hold more than 8 MB and more than the
    whole file (which only texts named by many records can make), so memory
    follows the file's bytes, not the output's. Options as for read_rfx;
    max_output counts the texts of all the chunks together.
    """
    if not isinstance(chunksize, int) or chunksize < 1:
        raise ValueError(f"chunksize must be a positive integer, not {chunksize!r}")
    source = _Source(path, **options)
    return _chunks(source, chunksize)


def _chunks(source, chunksize):
    most_text_bytes = max(CHUNK_TEXT_BYTES, source.reader.file_size)
    while not source.reader.finished:
        frame, metadata = source.frame(chunksize, most_text_bytes)
        if len(frame) > 0 or metadata.damaged:
            yield frame, metadata


class Database:
    """An open database: iterate for one tuple per record.

    Made by zazid.open(path, **options) (options as for read_rfx; usecols
    picks the tuple's values). Use it in a with statement, or call close().
    """

    def __init__(self, path, **options):
        self._source = _Source(path, **options)
        self._metadata = self._source.metadata
        self._columns = list(self._source.columns) + self._source.location_columns
        self._damaged = []

    @property
    def fields(self):
        """The fields of the columns the tuples hold, in their order."""
        return tuple(f for f in self._metadata.fields if f.column in self._columns)

    @property
    def columns(self):
        """The column names of the tuples' values (with_location: _record, _block, _offset last)."""
        return list(self._columns)

    @property
    def metadata(self):
        """The database's metadata; `damaged` lists the damage met so far."""
        self._collect_damage()
        return dataclasses.replace(self._metadata, damaged=list(self._damaged))

    def _collect_damage(self):
        if self._source is not None:
            self._damaged.extend(self._source._metadata_with_damage().damaged)

    def __iter__(self):
        source = self._live()
        fields = len(source.metadata.column_names)
        # The values of the chosen columns, then the location's when asked for.
        kept = source.selected + list(range(fields, fields + len(source.location_columns)))
        every = kept == list(range(fields + len(source.location_columns)))
        while not self._live().reader.finished:
            rows = self._live().reader.read_rows(ROWS_PER_FETCH)
            for row in rows:
                yield row if every else tuple(row[i] for i in kept)
        self._live().warn_undefined()

    def _live(self):
        if self._source is None:
            raise ValueError("the database is closed")
        return self._source

    def close(self):
        self._collect_damage()
        self._source = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


def open(path, **options) -> Database:  # noqa: A001 - the package's public name
    """Opens a database for reading record by record (see Database)."""
    return Database(path, **options)
