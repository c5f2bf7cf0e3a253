#!/usr/bin/python3
"""Peak memory on a file whose records all name one long text.

One 32 767-byte long text is stored once and named by every long-text field
of every record, so a file of a few hundred kilobytes stands for gigabytes
of output. Memory must follow a batch's bytes, not its rows: this prints the
maximum resident memory (/usr/bin/time -v) of rfxdump converting it to CSV
and of a Python process iterating over zazid.read_rfx_chunks, beside the
file's and the output's sizes, and checks that --max-output abandons and
removes the output.

Usage: bench/amplification_memory.py [--build-dir DIR] [--fields N] [--records N]
                                     [--work-dir DIR]
Needs the default build (rfxdump, the Python package and its test module).
"""

import argparse
import os
import pathlib
import re
import subprocess
import sys
import tempfile

SOURCE_DIR = pathlib.Path(__file__).resolve().parent.parent
TEXT_BYTES = 32767
CHUNKS = """
import sys, zazid
rows = 0
for frame, _ in zazid.read_rfx_chunks(sys.argv[1], 100_000):
    rows += len(frame)
print(rows)
"""


def build_file(build_dir, fields, records):
    """The database's bytes: its first record stores the text in a block of
    its own, every long-text value names that block."""
    sys.path.insert(0, str(build_dir / "tests" / "python"))
    import _zazid_testkit as testkit  # noqa: E402 - found in the build
    definition = [{"name": "ID", "type": testkit.INTEGER}] + [
        {"name": f"T{i}", "type": testkit.LONG_TEXT} for i in range(fields)]

    def rows(block):
        first = [1, ("block", "x" * TEXT_BYTES)] + [("word", block)] * (fields - 1)
        return [first] + [[i + 1] + [("word", block)] * fields for i in range(1, records)]

    _, layout = testkit.build(definition, rows(0xFFFF), exponent=5)
    block = layout["long_text_block_pos"][0] // 512
    data, _ = testkit.build(definition, rows(block), exponent=5)
    return data


def max_rss(command, env=None):
    """(exit status, maximum resident memory in kilobytes) of the command."""
    run = subprocess.run(["/usr/bin/time", "-v"] + command, capture_output=True, text=True,
                         env=env)
    found = re.search(r"Maximum resident set size \(kbytes\): (\d+)", run.stderr)
    return run.returncode, int(found.group(1)) if found else -1, run.stderr


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", type=pathlib.Path, default=SOURCE_DIR / "build" / "default")
    parser.add_argument("--fields", type=int, default=20)
    parser.add_argument("--records", type=int, default=1000)
    parser.add_argument("--work-dir", type=pathlib.Path)
    args = parser.parse_args()
    rfxdump = args.build_dir / "bin" / "rfxdump"
    with tempfile.TemporaryDirectory(dir=args.work_dir) as work:
        work = pathlib.Path(work)
        database = work / "amplified.rfx"
        database.write_bytes(build_file(args.build_dir, args.fields, args.records))
        output = work / "amplified.csv"
        status, rss, err = max_rss([str(rfxdump), "-q", "-o", str(output), str(database)])
        if status != 0:
            sys.exit(f"rfxdump failed:\n{err}")
        print(f"file {database.stat().st_size / 1e3:.0f} KB, {args.records} records of "
              f"{args.fields} long texts")
        print(f"rfxdump to CSV: output {output.stat().st_size / 1e6:.0f} MB, "
              f"max RSS {rss / 1024:.1f} MB")
        output.unlink()
        status, rss, err = max_rss([str(rfxdump), "-q", "--max-output", "10M", "-o", str(output),
                                    str(database)])
        print(f"rfxdump --max-output 10M: exit {status}, output left: {output.exists()}, "
              f"max RSS {rss / 1024:.1f} MB")
        env = dict(os.environ, PYTHONPATH=str(args.build_dir / "python"))
        baseline = max_rss(["/usr/bin/python3", "-c", "import zazid"], env)[1]
        status, rss, err = max_rss(["/usr/bin/python3", "-c", CHUNKS, str(database)], env)
        if status != 0:
            sys.exit(f"read_rfx_chunks failed:\n{err}")
        print(f"read_rfx_chunks: max RSS {rss / 1024:.1f} MB "
              f"({(rss - baseline) / 1024:.1f} MB over the {baseline / 1024:.1f} MB of "
              "importing zazid)")


if __name__ == "__main__":
    main()
