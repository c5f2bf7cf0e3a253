"""Where the package's binaries are, and the extension module loaded over them.

The package carries its filter (lib/libzazid_ori.so), the host library the
extension links (lib/libzazid_host.so), the SQLite extension
(lib/zazid_rfx.so) and rfxdump (bin/rfxdump). The
environment variables ZAZID_FILTER and ZAZID_RFXDUMP name other ones.

Python loads extension modules with RTLD_LOCAL, so the host services that
libzazid_host defines (SYSNativeAlloc and the others) would stay hidden from
the filter, which resolves them from the global scope when it is loaded. The
extension promotes libzazid_host to RTLD_GLOBAL as it is imported; any other
program that embeds the filter must do the same (load the library that
defines the services with RTLD_GLOBAL before the filter).
"""

import os
from pathlib import Path

from . import _zazid

PACKAGE_DIR = Path(__file__).resolve().parent
FILTER_NAME = "libzazid_ori.so"
RFXDUMP_NAME = "rfxdump"
SQLITE_EXTENSION_NAME = "zazid_rfx.so"

Error = _zazid.Error


def filter_path():
    """The filter the package loads: $ZAZID_FILTER, else the packaged one."""
    return os.environ.get("ZAZID_FILTER") or str(PACKAGE_DIR / "lib" / FILTER_NAME)


def rfxdump_path():
    """The rfxdump zazid.dask.convert runs: $ZAZID_RFXDUMP, else the packaged one."""
    return os.environ.get("ZAZID_RFXDUMP") or str(PACKAGE_DIR / "bin" / RFXDUMP_NAME)


def sqlite_extension_path():
    """The SQLite extension (module rfx, function rfx_files) for load_extension."""
    return str(PACKAGE_DIR / "lib" / SQLITE_EXTENSION_NAME)


def filter_info():
    """The filter's path, version marker, display name, filter id and format code."""
    return _zazid.filter_info(filter_path())


def filter_version():
    """The filter's version, "8.5.8.210.2512230113" from "ZAN_VER=8.5.8.210.2512230113"."""
    marker = filter_info()["version_marker"]
    return marker.partition("=")[2] or marker
