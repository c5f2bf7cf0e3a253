"""What read_rfx tells about a database besides its rows."""

from dataclasses import dataclass, field as dataclass_field
from typing import Dict, List, Optional, Tuple


@dataclass(frozen=True)
class Field:
    """One field (column) as the file declares it."""

    name: str            # decoded from the database's code page
    column: str          # the column name, as rfxdump writes it
    kind: str            # "text", "number", "date", "integer" or "none"
    width: int
    type_code: int       # the display information the filter gives
    subtype: int
    display_flags: int
    display_param: int
    alignment: int
    stored_name: bytes   # the name's bytes as stored


class DamageWarning(UserWarning):
    """A file read had damaged values: warned once per file read; the
    metadata's `damaged` lists each."""


@dataclass(frozen=True)
class Damage:
    """A damaged value (column set) or record (column None).

    A damaged value is missing from the frame (on_damage="mark"): what the
    filter read there is never the stored value.
    """

    record: int                 # the record's number in file order, from 1
    column: Optional[str]
    offset: Optional[int]       # file position of the bytes at fault (< 0: before the file)
    reason: str                 # a short name: "slot-past-end", "long-text-block-missing", ...
    block: int = 0              # file position of the record's data block
    description: str = ""       # what the reason means, as a sentence


@dataclass(frozen=True)
class Metadata:
    """The database's description; `damaged` covers the rows it came with."""

    file_name: str
    encoding: str                    # the code page the texts were read in
    column_names: List[str]          # every column, as rfxdump writes them
    column_kinds: Dict[str, str]     # column name -> kind
    fields: Tuple[Field, ...]
    record_count: Optional[int]      # records in the file's index, when known
    filter_version: str
    damaged: List[Damage] = dataclass_field(default_factory=list)
    # Whether that code page is certain: the texts are pure ASCII, it was
    # given by name, or no candidate that reads them otherwise came close.
    encoding_certain: bool = True
    # The candidates encoding="auto" (or a list) scored, best first, as
    # (name, score): the mean log-likelihood of a byte from 0x80 on.
    encoding_candidates: Tuple[Tuple[str, float], ...] = ()


class EncodingWarning(UserWarning):
    """The texts' code page is in doubt: found but not certainly, given by
    name while another reads them clearly better, or bytes it does not
    define were read as U+FFFD. Once per file."""
