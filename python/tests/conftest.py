# SPDX-License-Identifier: BSD-2-Clause
"""What the tests of the Python package compare with, and the streams they decode.

The command-line tool, the example host (the library's PCM through its entry
points alone) and the program that writes the conformance streams in every
container come from a build of the project, named by environment variables
(scripts/test-stages/72-python.sh sets them):

    RO3DIZOREV_TOOL             the tool, ro3dizorev
    RO3DIZOREV_HOST             the example host, ro3dizorev-host
    RO3DIZOREV_CONTAINER_FILES  tests/tool/container_files, compiled
    RO3DIZOREV_CONFORMANCE_DIR  the conformance streams (default: ../shared/conformance of the checkout)

Tests that need one that is not there are skipped with a message naming it;
twolame and ffmpeg are found on the PATH.
"""

from __future__ import annotations

import os
import shutil
import subprocess
from pathlib import Path
from typing import Dict, List

import numpy as np
import pytest

checkout = Path(__file__).resolve().parents[2]
conformance_dir = Path(os.environ.get("RO3DIZOREV_CONFORMANCE_DIR") or checkout.parent / "shared" / "conformance")
conformance_names = [f"l1-fl{i}" for i in range(1, 9)] + [f"l2-fl{i}" for i in range(10, 17)]


def program(variable: str) -> str:
    path = os.environ.get(variable, "")
    if not path or not os.access(path, os.X_OK):
        pytest.skip(f"{variable} does not name a program of the project's build (set by scripts/test-stages/72-python.sh)")
    return path


def conformance_stream(name: str) -> Path:
    path = conformance_dir / f"{name}.bit"
    if not path.is_file():
        pytest.skip(f"conformance streams not found in {conformance_dir}")
    return path


class Tool:
    """The command-line tool, run as a user would."""

    def __init__(self, path: str) -> None:
        self.path = path

    def run(self, *args: str) -> subprocess.CompletedProcess:
        return subprocess.run([self.path, *args], capture_output=True, timeout=120)

    def raw(self, file: Path, *options: str) -> bytes:
        done = self.run("decode", "-q", "-f", "raw", *options, str(file), "-o", "-")
        assert done.returncode == 0, done.stderr.decode()
        return done.stdout

    def message(self, command: str, file: Path, *options: str) -> str:
        """The one line of a refusal, without the program's name."""
        done = self.run(command, *options, str(file)) if command == "info" else \
            self.run(command, "-q", "-f", "raw", *options, str(file), "-o", os.devnull)
        assert done.returncode == 1, done.stderr.decode()
        line = done.stderr.decode().strip()
        assert line.startswith("ro3dizorev: ")
        return line[len("ro3dizorev: "):]


@pytest.fixture(scope="session")
def tool() -> Tool:
    return Tool(program("RO3DIZOREV_TOOL"))


@pytest.fixture(scope="session")
def library_pcm(tmp_path_factory):
    """The library's PCM of an elementary stream, through the example host."""
    host = program("RO3DIZOREV_HOST")
    out = tmp_path_factory.mktemp("host")

    def decode(stream: Path) -> bytes:
        pcm = out / (stream.name + ".raw")
        subprocess.run([host, str(stream), str(pcm)], check=True, capture_output=True, timeout=60)
        return pcm.read_bytes()

    return decode


@pytest.fixture(scope="session")
def container_files(tmp_path_factory) -> Dict[str, Path]:
    """The conformance streams in every container, by file name (STREAM.KIND.EXT, refused-*)."""
    maker = program("RO3DIZOREV_CONTAINER_FILES")
    conformance_stream(conformance_names[0])
    out = tmp_path_factory.mktemp("containers")
    done = subprocess.run([maker, str(conformance_dir), str(out)], check=True, capture_output=True, text=True)
    return {name: out / name for name in done.stdout.split()}


def signal(rate: int, channels: int, seconds: float, variant: int = 1) -> np.ndarray:
    """A tone, a sweep and some noise: interleaved int16."""
    t = np.arange(int(rate * seconds)) / rate
    rng = np.random.default_rng(variant)
    tone = 0.7 * np.sin(2 * np.pi * 440 * t) + 0.05 * rng.standard_normal(t.size)
    sweep = 0.6 * np.sin(2 * np.pi * (100 + 2000 * t / seconds) * t)
    columns = [tone, sweep][:channels]
    return np.round(np.stack(columns, axis=1) * 32767).astype("<i2")


@pytest.fixture(scope="session")
def encode(tmp_path_factory):
    """encode(name, rate, channels, seconds, *twolame_options): a Layer II stream made by twolame."""
    twolame = shutil.which("twolame")
    if not twolame:
        pytest.skip("twolame not found (Debian package twolame)")
    out = tmp_path_factory.mktemp("encoded")

    def make(name: str, rate: int = 48000, channels: int = 2, seconds: float = 2.0, *options: str) -> Path:
        raw, stream = out / (name + ".raw"), out / (name + ".mp2")
        if not stream.exists():
            raw.write_bytes(signal(rate, channels, seconds).tobytes())
            mode = ["-m", "m"] if channels == 1 else ["-m", "s"]
            subprocess.run([twolame, "--quiet", "-r", "-s", str(rate), "-N", str(channels), *mode, *options,
                            str(raw), str(stream)], check=True, timeout=120)
            raw.unlink()
        return stream

    return make


def damaged(stream: Path, out: Path, variant: int = 7) -> Path:
    """The stream with bytes flipped here and there, some right after a
    header (in the check word or the allocations that it covers), and a run of
    junk in the middle."""
    data = bytearray(stream.read_bytes())
    rng = np.random.default_rng(variant)
    headers = [i for i in range(len(data) - 8) if data[i] == 0xFF and data[i + 1] & 0xF0 == 0xF0]
    for at in list(rng.choice(headers, size=8, replace=False) + 6) + list(rng.integers(1000, len(data) - 1000, size=8)):
        data[int(at)] ^= 0x5A
    middle = len(data) // 2
    data[middle:middle] = bytes(rng.integers(0, 256, size=3000, dtype=np.uint8))
    out.write_bytes(bytes(data))
    return out


def pieces(data: bytes, variant: int, largest: int) -> List[bytes]:
    """`data` cut at random places, pieces of 1 to `largest` bytes."""
    rng = np.random.default_rng(variant)
    cut, at = [], 0
    while at < len(data):
        n = int(rng.integers(1, largest + 1))
        cut.append(data[at:at + n])
        at += n
    return cut
