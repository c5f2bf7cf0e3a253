"""Builds the package's binaries with CMake (see pyproject.toml).

The extension zazid._zazid, libzazid_host, the filter, the SQLite extension
and rfxdump are built
in a CMake tree of their own and installed into the package directory by the
CMake component "python": zazid/_zazid*.so, zazid/lib/, zazid/bin/.
"""

import os
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE_DIR = Path(__file__).resolve().parent
TARGETS = ["_zazid", "zazid_host", "zazid_ori", "zazid_sqlite", "rfxdump", "rfxdump_xlsx",
           "rfxdump_sqlite"]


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


setup(ext_modules=[CMakeExtension("zazid._zazid")], cmdclass={"build_ext": CMakeBuild})
