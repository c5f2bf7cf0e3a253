"""Builds the package's binaries with CMake (see pyproject.toml).

The extension zazid._zazid, libzazid_host, the filter and rfxdump are built
in a CMake tree of their own and installed into the package directory by the
CMake component "python": zazid/_zazid*.so, zazid/lib/, zazid/bin/.
"""

import importlib.util
import os
import subprocess
import sys
import sysconfig
from pathlib import Path

SOURCE_DIR = Path(__file__).resolve().parent

# The commands with which pip builds a wheel from this script.
WHEEL_COMMANDS = {"bdist_wheel", "dist_info", "editable_wheel"}


def has_module(name):
    try:
        return importlib.util.find_spec(name) is not None
    except ImportError:  # a parent package is missing
        return False


def missing_for_wheel(include_dir=None):
    """What the interpreter running this script lacks to build the wheel.

    Debian's python3 has all of it (python3-setuptools, python3-wheel,
    python3-dev); another build of Python earlier on PATH, such as pyenv's,
    often lacks the wheel package, and pip then stops at "invalid command
    'bdist_wheel'", which names none of this."""
    missing = []
    if not has_module("setuptools"):
        missing.append("setuptools (Debian: python3-setuptools)")
    if not has_module("wheel") and not has_module("setuptools.command.bdist_wheel"):
        missing.append("the wheel package, which gives setuptools its bdist_wheel command "
                       "(Debian: python3-wheel)")
    header = Path(include_dir or sysconfig.get_paths()["include"]) / "Python.h"
    if not header.exists():
        missing.append(f"Python's C headers, {header} (Debian: python3-dev)")
    return missing


def missing_to_run():
    """The package's dependencies this interpreter does not have, which pip
    must then fetch from a package index."""
    return [f"{name} (Debian: python3-{name})" for name in ("numpy", "pandas")
            if not has_module(name)]


def interpreter_report(missing, also_missing):
    lines = [f"zazid cannot be built with {sys.executable} (Python {sys.version.split()[0]}), "
             "which lacks:"]
    lines += [f"  - {item}" for item in missing]
    if also_missing:
        lines.append("and, to run the package, which pip would have to fetch:")
        lines += [f"  - {item}" for item in also_missing]
    lines += ["Install with Debian's interpreter, which has all of it:",
              "  /usr/bin/python3 -m venv --system-site-packages venv",
              "  venv/bin/python -m pip install --no-build-isolation .",
              "or install what is listed into this interpreter."]
    return "\n".join(lines)


if __name__ == "__main__" and WHEEL_COMMANDS.intersection(sys.argv[1:]):
    if missing := missing_for_wheel():
        sys.exit(interpreter_report(missing, missing_to_run()))

from setuptools import Extension, setup  # noqa: E402 (after the check, which names it if missing)
from setuptools.command.build_ext import build_ext  # noqa: E402
TARGETS = ["_zazid", "zazid_host", "zazid_ori", "rfxdump", "rfxdump_xlsx", "rfxdump_sqlite"]


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        package_root = Path(self.get_ext_fullpath(ext.name)).resolve().parent.parent
        build_dir = Path(self.build_temp).resolve() / "cmake"
        configure = [
            "cmake", "-S", str(SOURCE_DIR), "-B", str(build_dir), "-G", "Ninja",
            "-DCMAKE_BUILD_TYPE=Release",
            "-DZAZID_BUILD_TESTS=OFF",
            "-DZAZID_BUILD_PYTHON=ON",
            # The interpreter running the build: a venv's python finds its base's headers.
            f"-DPython_EXECUTABLE={sys.executable}",
            # rfxdump's RPATH is $ORIGIN/../<libdir>: bin/ and lib/ side by side.
            "-DCMAKE_INSTALL_LIBDIR=lib",
        ]
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(4, os.cpu_count() or 1)))
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build_dir), "-j", jobs, "--target", *TARGETS],
                       check=True)
        subprocess.run(["cmake", "--install", str(build_dir), "--component", "python",
                        "--prefix", str(package_root)], check=True)


if __name__ == "__main__":
    setup(ext_modules=[CMakeExtension("zazid._zazid")], cmdclass={"build_ext": CMakeBuild})
