"""setup.py names what the interpreter lacks to build the package, where pip
alone would stop at "invalid command 'bdist_wheel'", which names none of it."""

import runpy
import subprocess
import sys
import venv
from pathlib import Path

SETUP = Path(__file__).resolve().parents[2] / "setup.py"


def test_an_interpreter_without_the_build_packages_is_told_what_it_lacks(tmp_path):
    # A venv without site packages has neither setuptools, wheel, numpy nor pandas.
    venv.create(tmp_path / "bare", with_pip=False)
    run = subprocess.run([str(tmp_path / "bare" / "bin" / "python"), str(SETUP), "dist_info"],
                         cwd=tmp_path, capture_output=True, text=True, check=False)
    assert run.returncode == 1, run.stderr
    for said in ("cannot be built with " + str(tmp_path / "bare" / "bin" / "python"),
                 "setuptools (Debian: python3-setuptools)",
                 "the wheel package, which gives setuptools its bdist_wheel command",
                 "numpy (Debian: python3-numpy)", "pandas (Debian: python3-pandas)",
                 "/usr/bin/python3 -m venv --system-site-packages venv"):
        assert said in run.stderr, run.stderr


def test_debians_interpreter_has_what_the_build_needs_and_missing_headers_are_named(tmp_path):
    check = runpy.run_path(str(SETUP), run_name="setup_check")  # defines, does not build
    assert check["missing_for_wheel"]() == [], sys.executable
    assert check["missing_for_wheel"](include_dir=tmp_path) == [
        f"Python's C headers, {tmp_path / 'Python.h'} (Debian: python3-dev)"]
