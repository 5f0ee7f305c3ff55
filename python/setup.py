# SPDX-License-Identifier: BSD-2-Clause
"""Builds the extension module ro3dizorev._native with the project's CMake build.

The module is made of the decoder library, the front end (media/) and
native/, all in the checkout this folder belongs to, so the package is built
from a checkout: ``pip install --no-build-isolation ./python``. The CMake
build goes to ``build/python`` of the checkout (``RO3DIZOREV_PYTHON_BUILD_DIR``
to change it); a second install only builds what has changed.
"""

import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext


class CMakeExtension(Extension):
    def __init__(self, name: str, target: str) -> None:
        super().__init__(name, sources=[])
        self.target = target


class BuildWithCMake(build_ext):
    def build_extension(self, ext: CMakeExtension) -> None:  # type: ignore[override]
        root = Path(__file__).resolve().parent.parent
        if not (root / "media" / "media.h").is_file():
            sys.exit(f"{root} is not a checkout of ro3dizorev: python/ is built from within one")
        build_dir = Path(os.environ.get("RO3DIZOREV_PYTHON_BUILD_DIR") or root / "build" / "python")
        configure = [
            "cmake", "-S", str(root), "-B", str(build_dir),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DRO3DIZOREV_BUILD_TESTS=OFF",
            "-DRO3DIZOREV_PYTHON=ON",
            f"-DPython_EXECUTABLE={sys.executable}",
        ]
        if not (build_dir / "CMakeCache.txt").exists() and shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True, stdout=subprocess.DEVNULL)
        jobs = str(len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count() or 2)
        subprocess.run(["cmake", "--build", str(build_dir), "--target", ext.target, "-j", jobs], check=True)
        built = sorted((build_dir / "python").glob("_native.*"))
        if not built:
            sys.exit(f"the build made no extension module in {build_dir / 'python'}: "
                     "are pybind11-dev and python3-dev installed?")
        destination = Path(self.get_ext_fullpath(ext.name))
        destination.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], destination)


setup(
    ext_modules=[CMakeExtension("ro3dizorev._native", "ro3dizorev_python")],
    cmdclass={"build_ext": BuildWithCMake},
)
