#!/usr/bin/python3
"""Times zazid.read_rfx against pandas.read_csv on the same rows.

Builds the package (preset bench, Release, with ZAZID_BUILD_PYTHON) in
build/bench-python, writes bench/compare's databases with make_bench_files,
converts the large one (large.rfx: 72 829 records of an integer, a short
text, a date and two numbers) to CSV with rfxdump, then times in this
process, each the median of --runs runs after one warm-up (the commands take
turns within each round, so a changing load slows them alike):

  zazid.read_rfx(large.rfx)
  pandas.read_csv(large.csv)                      (dates left as text)
  pandas.read_csv(large.csv, parse_dates=[...])   (the same dtypes as read_rfx)
  zazid.read_rfx_chunks(large.rfx, 10 000), every chunk
  zazid.read_rfx(large.rfx, text="bytes")         (texts as stored)
  zazid.open(large.rfx), every tuple

and reports the resident memory after the first and after the last of
1000-row chunks (flat: each chunk is freed before the next is read).

Usage: bench/python_read.py [--runs N] [--build-dir DIR] [--work-dir DIR]
"""

import argparse
import gc
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SOURCE_DIR = Path(__file__).resolve().parent.parent


def say(text):
    print(f"==> {text}", file=sys.stderr, flush=True)


def build(build_dir):
    say(f"building the package and make_bench_files in {build_dir}")
    subprocess.run(["cmake", "--preset", "bench", "-B", str(build_dir), "-DZAZID_BUILD_PYTHON=ON",
                    "-DPython_EXECUTABLE=/usr/bin/python3", "-DZAZID_WERROR=OFF"],
                   cwd=SOURCE_DIR, check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(build_dir), "-j4", "--target", "zazid_python",
                    "make_bench_files"], check=True, stdout=subprocess.DEVNULL)


def median_seconds(actions, runs):
    """Each action's median time. The actions take turns within every round, so
    that a machine whose load changes slows them alike and the ratios hold."""
    for action in actions.values():
        action()  # warm-up: page cache, imports, iconv
    times = {name: [] for name in actions}
    for _ in range(runs):
        for name, action in actions.items():
            gc.collect()
            start = time.perf_counter()
            action()
            times[name].append(time.perf_counter() - start)
    return [(name, statistics.median(values)) for name, values in times.items()]


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--build-dir", type=Path, default=SOURCE_DIR / "build" / "bench-python")
    parser.add_argument("--work-dir", type=Path,
                        default=Path(tempfile.gettempdir()) / "zazid-python-bench")
    arguments = parser.parse_args()

    build(arguments.build_dir)
    sys.path.insert(0, str(arguments.build_dir / "python"))
    import pandas as pd
    import zazid

    say(f"writing the databases into {arguments.work_dir}")
    subprocess.run([str(arguments.build_dir / "bench" / "make_bench_files"),
                    str(arguments.work_dir)], check=True, stdout=subprocess.DEVNULL)
    database = arguments.work_dir / "large.rfx"
    csv = arguments.work_dir / "large.csv"
    subprocess.run([str(arguments.build_dir / "bin" / "rfxdump"), "-q", "-o", str(csv),
                    str(database)], check=True)

    frame, meta = zazid.read_rfx(database)
    dates = [c for c, kind in meta.column_kinds.items() if kind == "date"]
    rows = len(frame)
    del frame
    say(f"timing, {arguments.runs} runs each")
    results = median_seconds({
        "zazid.read_rfx": lambda: zazid.read_rfx(database),
        "pandas.read_csv": lambda: pd.read_csv(csv),
        "pandas.read_csv, parse_dates": lambda: pd.read_csv(csv, parse_dates=dates),
        "zazid.read_rfx_chunks, 10 000 rows":
            lambda: [c for c in zazid.read_rfx_chunks(database, 10_000)],
        "zazid.read_rfx, text=\"bytes\"": lambda: zazid.read_rfx(database, text="bytes"),
        "zazid.open, every tuple": lambda: list(zazid.open(database)),
    }, arguments.runs)
    reference = results[1][1]
    print(f"\nlarge.rfx: {rows} rows, {database.stat().st_size} bytes; "
          f"large.csv: {csv.stat().st_size} bytes; median of {arguments.runs} runs")
    print(f"{'command':40} {'median ms':>10} {'rows/s':>12} {'time / read_csv':>16}")
    for name, seconds in results:
        print(f"{name:40} {seconds * 1e3:10.1f} {rows / seconds:12.0f} "
              f"{seconds / reference:16.2f}")

    gc.collect()
    resident = []
    for count, _ in enumerate(zazid.read_rfx_chunks(database, 1000), start=1):
        if count in (1, rows // 1000):
            gc.collect()
            resident.append(resident_bytes())
    print(f"\nresident memory reading 1000-row chunks: {resident[0] / 2**20:.1f} MiB after the "
          f"first, {resident[-1] / 2**20:.1f} MiB after chunk {rows // 1000}")


if __name__ == "__main__":
    main()
