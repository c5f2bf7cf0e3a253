"""Reflex 2.0 databases into pandas, in chunks, and across a cluster with Dask.

    import zazid
    frame, meta = zazid.read_rfx("contacts.rfx")
    for chunk, meta in zazid.read_rfx_chunks("big.rfx", 100_000): ...
    with zazid.open("contacts.rfx") as database:
        for record in database: ...

zazid.sqlite.connect(files=("contacts.rfx",)) gives an sqlite3 connection
with each file opened as a table (SQLite extension module rfx).

zazid.dask.read_rfx and zazid.dask.convert work over many files on a Dask
cluster (import zazid.dask; it needs dask and distributed).
"""

from ._library import Error, filter_info, filter_version, sqlite_extension_path
from ._metadata import Damage, DamageWarning, EncodingWarning, Field, Metadata
from ._reading import Database, open, read_rfx, read_rfx_chunks

__version__ = "1.0.0"

__all__ = ["Damage", "DamageWarning", "Database", "EncodingWarning", "Error", "Field", "Metadata",
           "filter_info", "filter_version", "open", "read_rfx", "read_rfx_chunks",
           "sqlite_extension_path"]
