"""Many databases at once with Dask: one DataFrame over many files, and
conversion of many files on a cluster.

    import zazid.dask
    frame = zazid.dask.read_rfx("archive/*.rfx")        # one partition per file
    frame, metadata = zazid.dask.read_rfx("archive/*.rfx", with_metadata=True)
    results = zazid.dask.convert(paths, "out/", format="csv", client=client)
    choices = zazid.dask.code_pages("archive/*.rfx")    # each file's code page

Needs dask (and distributed for a cluster client).
"""

import glob
import hashlib
import json
import os
import stat
import subprocess
import tempfile
import warnings
from pathlib import Path

import dask
import dask.dataframe as dd

from . import _library, _reading, _zazid
from ._metadata import EncodingWarning

# The options convert passes on to rfxdump, and the option each becomes.
CONVERT_OPTIONS = {"encoding": "--encoding", "null": "--null", "on_damage": "--on-damage",
                   "max_output": "--max-output"}
# Where convert keeps what it knows of each output, inside out_dir.
STATE_DIR = ".zazid-convert"
# What rfxdump's --on-damage takes.
ON_DAMAGE = ("mark", "skip", "stop")


def _paths(paths):
    """A list of paths from a path, a glob pattern or an iterable of paths."""
    if isinstance(paths, (str, os.PathLike)):
        text = os.fspath(paths)
        found = sorted(glob.glob(text)) if glob.has_magic(text) else [text]
        if not found:
            raise ValueError(f"no files match {text}")
        return found
    listed = [os.fspath(p) for p in paths]
    if not listed:
        raise ValueError("no files given")
    return listed


def _signature(frame):
    return [(column, str(dtype)) for column, dtype in frame.dtypes.items()]


def _read_file(path, expected, first, options):
    """A file's frame and metadata; a zazid.Error when its columns differ."""
    frame, metadata = _reading.read_rfx(path, **options)
    if _signature(frame) != expected:
        error = _library.Error(f"{path}: its columns differ from those of {first}: "
                               f"{_signature(frame)} against {expected}")
        error.code = "columns-differ"
        error.offset = None
        raise error
    return frame, metadata


def _read_partition(path, expected, first, options):
    return _read_file(path, expected, first, options)[0]


def read_rfx(paths, *, with_metadata=False, **options):
    """A dask DataFrame with one partition per database file.

    paths: a glob pattern, a path or a list of paths. The columns and dtypes
    come from the first file (read at once, up to its field definitions);
    a file whose columns or dtypes differ fails the computation with a
    zazid.Error that names it. Options as for zazid.read_rfx; a file with
    damaged values gives one zazid.DamageWarning where its partition is read
    (on the worker).

    with_metadata=True gives (frame, metadata) instead: metadata is a dask
    Delayed that computes to the list of each file's zazid.Metadata, in the
    order of the partitions, its `damaged` listing the file's damage. Compute
    the two together (dask.compute(frame, metadata)) and each file is read
    once for both.
    """
    files = _paths(paths)
    empty, _ = _reading.read_rfx(files[0], **dict(options, row_offset=0, row_limit=0))
    expected = _signature(empty)
    if not with_metadata:
        return dd.from_map(_read_partition, files, meta=empty, label="read-rfx",
                           enforce_metadata=False, expected=expected, first=files[0],
                           options=options)
    read = dask.delayed(_read_file, pure=True, nout=2)
    # Pure: the task that reads a file is the same for the frame and for the
    # metadata, so that computing the two together reads each file once.
    parts = [read(path, expected, files[0], options) for path in files]
    frame = dd.from_delayed([part[0] for part in parts], meta=empty, verify_meta=False,
                            prefix="read-rfx")
    metadata = dask.delayed(list, pure=True)([part[1] for part in parts])
    return frame, metadata



def _code_page(path, options):
    """The code page of one file, as read_rfx settles it (no records read)."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", EncodingWarning)
        _, metadata = _reading.read_rfx(path, **dict(options, row_offset=0, row_limit=0))
    return {"path": path, "encoding": metadata.encoding, "certain": metadata.encoding_certain,
            "candidates": list(metadata.encoding_candidates)}


def code_pages(paths, client=None, **options):
    """The code page of each file, found as read_rfx finds it: a list of
    {path, encoding, certain, candidates} in input order, so that a batch can
    see which files are in doubt and give those their encoding. Runs on
    `client`, else on the default distributed client, else in local threads.
    Options as for zazid.read_rfx (encoding: "auto", a list or a name)."""
    files = _paths(paths)
    if client is None:
        client = _default_client()
    if client is not None:
        return client.gather(client.map(_code_page, files, options=options, pure=False))
    tasks = [dask.delayed(_code_page, pure=False)(f, options) for f in files]
    return list(dask.compute(*tasks, scheduler="threads"))


def _rfxdump_arguments(format_name, options):
    arguments = ["--format", format_name, "--quiet"]
    for name, value in options.items():
        if name == "rfxdump_args":
            arguments += [str(a) for a in value]
        elif name == "on_damage" and value == "mark":
            continue  # rfxdump's default
        else:
            arguments += [CONVERT_OPTIONS[name], str(value)]
    return arguments


def _file_stamp(path):
    """Size and modification time: what tells a file changed since a run."""
    status = os.stat(path)
    return {"size": status.st_size, "mtime_ns": status.st_mtime_ns}


def _sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as source:
        for piece in iter(lambda: source.read(1 << 20), b""):
            digest.update(piece)
    return digest.hexdigest()


def _write_json(path, content):
    temporary = path.with_name(path.name + ".tmp")
    temporary.write_text(json.dumps(content))
    os.replace(temporary, path)


def _read_state(state_path):
    try:
        return json.loads(state_path.read_text())
    except (OSError, ValueError):
        return None


def _is_our_output(state, output):
    """Whether output is the regular file an earlier call wrote, unchanged since."""
    try:
        status = os.lstat(output)
    except FileNotFoundError:
        return False
    return (state is not None and stat.S_ISREG(status.st_mode)
            and state.get("output_stamp") == _file_stamp(output))


def _finished_before(state, output, input_key, arguments):
    """The result of an earlier run that still holds, or None: the same input
    (by its path and the digest of its bytes), the same arguments, and the
    output as that run wrote it."""
    if (state is None or state.get("input") != input_key or state.get("arguments") != arguments
            or state["result"]["status"] not in ("converted", "damaged", "uncertain")
            or not _is_our_output(state, output)):
        return None
    return dict(state["result"], status="unchanged")


def _manifest_facts(manifest):
    """The one line rfxdump's --manifest wrote for the input, or None."""
    try:
        return json.loads(manifest.read_text().splitlines()[0])
    except (OSError, ValueError, IndexError):
        return None


def _put_in_place(written, output, ours):
    """Moves the file rfxdump wrote to output: a new name is created (never
    through a link planted there), and only an output an earlier call wrote
    is replaced. False when a file of someone else's is in the way."""
    if ours:
        os.replace(written, output)
        return True
    try:
        os.link(written, output, follow_symlinks=False)
    except FileExistsError:
        return False
    os.unlink(written)
    return True


def _convert_one(path, output, state_path, format_name, options):
    """Converts one file with rfxdump, or finds it converted; never raises."""
    state_file = Path(state_path)
    manifest = state_file.with_name(state_file.name.replace(".state.json", ".manifest.jsonl"))
    result = {"input": path, "output": output, "records": None, "damaged": None,
              "status": "failed", "error": None, "manifest": str(manifest),
              "encoding": None, "encoding_certain": None}
    try:
        input_key = {"path": os.path.abspath(path), "sha256": _sha256(path)}
        arguments = _rfxdump_arguments(format_name, options)
        state = _read_state(state_file)
        earlier = _finished_before(state, output, input_key, arguments)
        if earlier is not None:
            return earlier
        ours = _is_our_output(state, output)
        if os.path.lexists(output) and not ours:
            result["error"] = (f"{output} is there already and is not what an earlier "
                               "convert wrote; not replacing it")
            return result
        manifest.unlink(missing_ok=True)
        # rfxdump writes into a directory of the call's own, as -d does
        # (created, never through a link); the output is moved into place.
        with tempfile.TemporaryDirectory(dir=state_file.parent, prefix="work-") as work:
            # An argument vector, never a shell: names reach rfxdump as they are.
            command = [_library.rfxdump_path(), *arguments, "--manifest", str(manifest),
                       "--output-dir", work, "--", path]
            run = subprocess.run(command, capture_output=True, text=True, errors="replace")
            facts = _manifest_facts(manifest)
            written = [os.path.join(work, name) for name in os.listdir(work)]
            if facts is not None and facts["refusal"] is None and facts["outputs"] and written:
                if not _put_in_place(written[0], output, ours):
                    result["error"] = f"{output} appeared while converting; not replacing it"
                    return result
                facts["outputs"][0]["path"] = output
                manifest.write_text(json.dumps(facts) + "\n")
                code_page = facts.get("code_page") or {}
                result["encoding"] = code_page.get("name")
                result["encoding_certain"] = code_page.get("certain")
                result["records"] = facts["records_written"]
                result["damaged"] = facts["damaged_values"]
                clean = run.returncode == 0 and result["damaged"] == 0
                doubt = not code_page.get("certain", True) or code_page.get("better") is not None
                result["status"] = ("converted" if clean else
                                    "uncertain" if result["damaged"] == 0 and doubt else "damaged")
                result["error"] = None if clean else (run.stderr.strip() or None)
                _write_json(state_file, {"input": {"path": input_key["path"],
                                                   "sha256": facts["sha256"]},
                                         "arguments": arguments, "result": result,
                                         "output_stamp": _file_stamp(output)})
            elif facts is not None and facts["refusal"] is not None:
                result["error"] = facts["refusal"]["message"]
            else:
                result["error"] = run.stderr.strip() or f"rfxdump exited with {run.returncode}"
    except Exception as failure:  # reported in the result, as every other failure
        result["error"] = f"{path}: {failure}"
    if result["status"] == "failed":
        result["output"] = None  # rfxdump wrote no output (one from before stays as it was)
    return result


def convert(paths, out_dir, format="csv", client=None, **options):
    """Converts every file with rfxdump, on a Dask cluster; one dict per file.

    Each output is out_dir/<name><extension>, named as rfxdump --output-dir
    names it. Runs on `client`, else on the default distributed client if
    there is one, else in local threads that each run rfxdump as a process.
    Options: encoding, null, on_damage ("mark", "skip" or "stop", as
    rfxdump's --on-damage), max_output (bytes: an output that would grow
    past it is removed and its input fails, as rfxdump --max-output),
    rfxdump_args (a list of further arguments).
    Returns, in input order, {input, output, records, damaged, status, error,
    manifest, encoding, encoding_certain}: the output written (None when the
    file failed), records written, damaged values, status "converted",
    "damaged" (written, with rfxdump's report of the damage in error),
    "uncertain" (written, but the code page found is not certain or the one
    named reads implausibly: rfxdump's line in error),
    "unchanged" (converted by an earlier call: the same input, by its path
    and the SHA-256 of its bytes, the same arguments, and the output as that
    call wrote it) or "failed", and the path of rfxdump's --manifest line for
    the file (its size, SHA-256, fields, counts, code page and the output's
    SHA-256), and the code page the texts were read in and whether it is
    certain. A rerun redoes only what failed or changed.

    Outputs are created as rfxdump --output-dir creates them, never through
    a symbolic link, and a file in out_dir that no earlier call wrote (or
    that was changed since) is never replaced: that input fails instead.
    """
    files = _paths(paths)
    unknown = set(options) - set(CONVERT_OPTIONS) - {"rfxdump_args"}
    if unknown:
        raise ValueError(f"convert takes no option {', '.join(sorted(unknown))}")
    if options.get("on_damage", "mark") not in ON_DAMAGE:
        raise ValueError(f"on_damage must be one of {ON_DAMAGE}, not {options['on_damage']!r}")
    found = _zazid.output_format(format)
    if found is None:
        raise ValueError(f"format must be one of {_zazid.output_format_names()}, not {format!r}")
    format_name, extension = found
    out = Path(out_dir)
    out.mkdir(parents=True, exist_ok=True)
    try:
        (out / STATE_DIR).mkdir(mode=0o700)
    except FileExistsError:
        pass
    if not stat.S_ISDIR(os.lstat(out / STATE_DIR).st_mode):
        raise ValueError(f"{out / STATE_DIR} is not a directory of convert's own "
                         "(a symbolic link or a file)")
    outputs = [str(out / (stem + extension)) for stem in _zazid.distinct_stems(files)]
    states = [str(out / STATE_DIR / (Path(o).name + ".state.json")) for o in outputs]
    if client is None:
        client = _default_client()
    if client is not None:
        futures = client.map(_convert_one, files, outputs, states, format_name=format_name,
                             options=options, pure=False)
        return client.gather(futures)
    tasks = [dask.delayed(_convert_one, pure=False)(f, o, s, format_name, options)
             for f, o, s in zip(files, outputs, states)]
    return list(dask.compute(*tasks, scheduler="threads"))


def _default_client():
    try:
        from distributed import get_client
    except ImportError:
        return None
    try:
        return get_client()
    except ValueError:
        return None
