#!/usr/bin/env bash
# Installs the package with pip as the README says (a venv with Debian's site
# packages, no build isolation), then uses it from another directory: the
# filter, the host library and rfxdump must all come from inside the package.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

/usr/bin/python3 -m venv --system-site-packages "$scratch/venv"
"$scratch/venv/bin/python" -m pip install --quiet --no-build-isolation "$source_dir"
cd "$scratch"
env -u ZAZID_FILTER -u ZAZID_RFXDUMP -u PYTHONPATH "$scratch/venv/bin/python" - "$source_dir" <<'PY'
import sys
from pathlib import Path

import zazid
import zazid.dask
import zazid.sqlite

package = Path(zazid.__file__).parent
assert Path(zazid.filter_info()["path"]).parent == package / "lib", zazid.filter_info()
sample = Path(sys.argv[1]) / "samples" / "contacts.rfx"
frame, meta = zazid.read_rfx(sample)
assert len(frame) == 36 and meta.column_names[0] == "NAME", meta
(result,) = zazid.dask.convert([sample], "out")
assert result["status"] == "converted" and result["records"] == 36, result
expected = (Path(sys.argv[1]) / "samples" / "contacts.csv").read_bytes()
assert Path(result["output"]).read_bytes() == expected
assert Path(zazid.sqlite_extension_path()).parent == package / "lib"
with zazid.sqlite.connect(files=[sample]) as conn:
    assert conn.execute("SELECT count(*) FROM contacts").fetchone() == (36,)
print("pip install: the installed package reads, converts and queries the sample")
PY
