# SPDX-License-Identifier: BSD-2-Clause
"""read(), info(), blocks() and Decoder against the library and the tool."""

from __future__ import annotations

import hashlib
import io
import json
import os
import pathlib
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import ro3dizorev
from conftest import conformance_names, conformance_stream, damaged, pieces


def tool_info(tool, path, *options):
    """`info --json` as info() gives it: the streams, each with the container."""
    done = tool.run("info", "--json", *options, str(path))
    assert done.returncode == 0, done.stderr.decode()
    report = json.loads(done.stdout)
    return [dict(container=report["container"], **s) for s in report["streams"]]


@pytest.mark.parametrize("name", conformance_names)
def test_conformance_streams_give_the_librarys_and_the_tools_pcm(name, tool, library_pcm):
    stream = conformance_stream(name)
    data, rate = ro3dizorev.read(stream)
    assert data.dtype == np.int16 and data.ndim == 2 and data.flags.c_contiguous
    assert data.tobytes() == library_pcm(stream) == tool.raw(stream)
    description = ro3dizorev.info(stream)
    assert description == tool_info(tool, stream)
    assert (rate, data.shape) == (description[0]["sample_rate"], (description[0]["frames"] * (384 if name.startswith("l1") else 1152), description[0]["channels"]))


@pytest.fixture(scope="session")
def remuxed(encode, tool, tmp_path_factory):
    """A twolame stream copied into Matroska, MP4, QuickTime and AVI by ffmpeg, where the tool reads them."""
    ffmpeg = shutil.which("ffmpeg")
    plain = encode("news", 48000, 2, 1.0)
    if not ffmpeg or tool.run("info", str(plain)).returncode != 0:
        return {}
    out = tmp_path_factory.mktemp("remuxed")
    files = {}
    for extension in ["mkv", "mp4", "mov", "avi"]:
        file = out / f"news.{extension}"
        subprocess.run([ffmpeg, "-nostdin", "-v", "error", "-y", "-i", str(plain), "-c", "copy", str(file)],
                       check=True, timeout=60)
        if tool.run("info", str(file)).returncode == 0:
            files[file.name] = file
    return files


def test_every_container_gives_the_tools_pcm_info_and_refusals(tool, container_files, remuxed):
    files = {**container_files, **remuxed}
    assert len(files) > 200
    wrong = []
    for name, path in files.items():
        if name.startswith("refused-"):
            with pytest.raises(ro3dizorev.Error) as refused:
                ro3dizorev.read(path)
            if str(refused.value) != tool.message("decode", path):
                wrong.append(f"{name}: read refused with '{refused.value}'")
            described = tool.run("info", "--json", str(path))
            if described.returncode == 0:
                if ro3dizorev.info(path) != tool_info(tool, path):
                    wrong.append(f"{name}: info")
            else:
                with pytest.raises(ro3dizorev.Error) as refused:
                    ro3dizorev.info(path)
                if str(refused.value) != tool.message("info", path):
                    wrong.append(f"{name}: info refused with '{refused.value}'")
            continue
        described = tool_info(tool, path)
        for stream in range(len(described)):
            if ro3dizorev.read(path, stream=stream)[0].tobytes() != tool.raw(path, "--stream", str(stream)):
                wrong.append(f"{name}: the PCM of stream {stream}")
        if ro3dizorev.info(path) != described:
            wrong.append(f"{name}: info")
    assert not wrong


class ReadOnly:
    """A file object with read() alone, as some wrappers of sockets are."""

    def __init__(self, data: bytes) -> None:
        self._file = io.BytesIO(data)

    def read(self, n: int = -1) -> bytes:
        return self._file.read(min(n, 777))


def test_a_path_bytes_and_file_objects_give_the_same_pcm_and_info(container_files):
    path = container_files["l2-fl13.transport2.ts"]
    data = path.read_bytes()
    expected, rate = ro3dizorev.read(path, stream="lang:eng")
    described = ro3dizorev.info(path)
    assert [s.get("language") for s in described] == ["deu", "eng"]
    inputs = {
        "str": lambda: str(path),
        "pathlib": lambda: path,
        "bytes": lambda: data,
        "bytearray": lambda: bytearray(data),
        "memoryview": lambda: memoryview(data),
        "numpy": lambda: np.frombuffer(data, dtype=np.uint8),
        "BytesIO": lambda: io.BytesIO(data),
        "buffered file": lambda: open(path, "rb"),
        "raw file": lambda: open(path, "rb", buffering=0),
        "read() only": lambda: ReadOnly(data),
    }
    for what, make in inputs.items():
        got, got_rate = ro3dizorev.read(make(), stream="lang:eng")
        assert got_rate == rate and np.array_equal(got, expected), what
        assert ro3dizorev.info(make()) == described, what
        assert np.array_equal(np.concatenate(list(ro3dizorev.blocks(make(), 3000, stream=1))), expected), what


@pytest.mark.parametrize("dtype", ["float32", "float64", np.float32, np.dtype("float64")])
def test_float_dtypes_are_the_pcm_over_32768_exactly(dtype, encode):
    mono = encode("mono", 32000, 1, 1.0)
    pcm, rate = ro3dizorev.read(mono)
    scaled, scaled_rate = ro3dizorev.read(mono, dtype=dtype)
    assert scaled.dtype == np.dtype(dtype) and scaled_rate == rate
    assert np.array_equal(scaled * 32768, pcm)
    assert pcm.min() < -16384 and pcm.max() > 16384  # the range is used, not a corner of it
    flat, _ = ro3dizorev.read(mono, dtype=dtype, always_2d=False)
    assert flat.shape == (len(pcm),) and np.array_equal(flat, scaled[:, 0])
    assert np.array_equal(np.concatenate(list(ro3dizorev.blocks(mono, 1000, dtype=dtype))), scaled)
    decoder = ro3dizorev.Decoder(dtype=dtype)
    pushed = [decoder.decode(p) for p in pieces(mono.read_bytes(), 1, 5000)] + [decoder.flush()]
    assert np.array_equal(np.concatenate([p for p in pushed if p.size]), scaled)


def check_blocks_and_pushes(path, variant):
    expected, rate = ro3dizorev.read(path)
    rng = np.random.default_rng(variant)
    blocksize = int(rng.integers(1, 5000))
    overlap = int(rng.integers(0, blocksize))
    got = list(ro3dizorev.blocks(path, blocksize, overlap))
    assert all(len(b) == blocksize for b in got[:-1]) and 0 < len(got[-1]) <= blocksize
    assert np.array_equal(np.concatenate([got[0]] + [b[overlap:] for b in got[1:]]), expected)
    filled = list(ro3dizorev.blocks(path, blocksize, overlap, fill_value=0))
    assert len(filled[-1]) == blocksize and np.array_equal(filled[-1][: len(got[-1])], got[-1])
    assert not filled[-1][len(got[-1]):].any()

    decoder = ro3dizorev.Decoder()
    pushed = [decoder.decode(p) for p in pieces(path.read_bytes(), variant, int(rng.integers(1, 20000)))]
    pushed.append(decoder.flush())
    assert np.array_equal(np.concatenate([p for p in pushed if p.size]), expected)
    assert (decoder.samplerate, decoder.channels) == (rate, expected.shape[1])
    return decoder.statistics


def test_blocks_and_pushes_of_any_size_give_the_pcm_of_read(container_files, encode, tmp_path):
    protected = encode("protected", 44100, 2, 3.0, "-p")
    inputs = [conformance_stream("l1-fl7"), container_files["l2-fl16.transport.ts"],
              container_files["l2-fl11.bwf.wav"], damaged(protected, tmp_path / "damaged.mp2")]
    for path in inputs:
        described = ro3dizorev.info(path)[0]
        for variant in range(3):
            counts = check_blocks_and_pushes(path, variant)
            assert (counts.frames, counts.muted_frames, counts.crc_errors, counts.left_out_frames) == (
                described["frames"], described["muted_frames"], described["crc_errors"],
                described["left_out_frames"]), path.name
    assert ro3dizorev.info(inputs[-1])[0]["crc_errors"] > 0  # the damage is seen


def test_a_long_stream_is_the_same_on_any_threads_and_blocks_take_bounded_memory(encode, tool, tmp_path):
    thirty_seconds = encode("thirty-seconds", 48000, 2, 30.0)
    long = tmp_path / "ten-minutes.mp2"
    long.write_bytes(thirty_seconds.read_bytes() * 20)
    pcm = tool.raw(long, "--threads", "1")
    assert len(pcm) > 100 << 20
    for threads in [1, 4]:
        assert ro3dizorev.read(long, threads=threads)[0].tobytes() == pcm
    digest = hashlib.sha256()
    for block in ro3dizorev.blocks(long, 65536, threads=3):
        digest.update(block)
    assert digest.hexdigest() == hashlib.sha256(pcm).hexdigest()
    # Blocks left untaken: closing stops the decoding thread, also while it
    # waits for a file object's bytes or for room in its queue.
    for source in [long, open(long, "rb")]:
        taken = ro3dizorev.blocks(source, 4096, threads=2)
        assert np.array_equal(next(taken), np.frombuffer(pcm[: 4096 * 4], dtype="<i2").reshape(-1, 2))
        taken.close()
    del pcm
    # The peak memory of a process that decodes it block by block on one
    # thread, beyond what it had before: the queue and the decoder's buffers
    # (1.4 MiB measured), not the 110 MiB of PCM. Each further thread holds
    # two parts of about 4 MiB more.
    measure = (
        "import resource, sys, ro3dizorev\n"
        "before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss\n"
        "frames = sum(len(b) for b in ro3dizorev.blocks(sys.argv[1], 4096, threads=1))\n"
        "print(frames, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before)\n"
    )
    done = subprocess.run([sys.executable, "-c", measure, str(long)], capture_output=True, text=True, check=True,
                          timeout=120)
    frames, grown_kib = map(int, done.stdout.split())
    assert frames == 20 * 30 * 48000 and grown_kib < 16 << 10


def test_a_decoder_is_refused_to_a_second_thread_while_the_first_decodes(container_files):
    decoder = ro3dizorev.Decoder()
    data = container_files["l2-fl16.transport.ts"].read_bytes()
    errors = []

    def push():
        try:
            for _ in range(200):
                decoder.decode(data[:1000])
        except RuntimeError as error:
            errors.append(str(error))

    with ThreadPoolExecutor(4) as pool:
        list(pool.map(lambda _: push(), range(4)))
    assert all(e == "the decoder is in use on another thread" for e in errors)


def test_python_threads_decode_at_once_to_the_pcm_of_one_after_another(container_files):
    files = [container_files[n] for n in ["l1-fl1.program.mpg", "l2-fl12.bdav.m2ts", "l2-fl14.vcd2.dat",
                                          "l1-fl6.ape.mp2", "l2-fl15.wave.wav", "l1-fl8.notables.ts"]]
    alone = [ro3dizorev.read(f)[0] for f in files]
    with ThreadPoolExecutor(6) as pool:
        together = list(pool.map(lambda f: ro3dizorev.read(f, threads=1)[0], files * 4))
        in_blocks = list(pool.map(lambda f: np.concatenate(list(ro3dizorev.blocks(f, 1111))), files))
    for i, data in enumerate(together + in_blocks):
        assert np.array_equal(data, alone[i % len(files)])


class FailingFile(io.RawIOBase):
    def __init__(self, error: BaseException) -> None:
        self.error = error

    def readable(self) -> bool:
        return True

    def readinto(self, buffer) -> int:
        raise self.error


def test_refusals_raise_their_class_with_the_tools_message(tool, container_files, tmp_path):
    stream = conformance_stream("l2-fl10")
    (tmp_path / "empty-folder").mkdir()
    cases = [
        (tmp_path / "missing.mp2", None, ro3dizorev.UnreadableError),
        (tmp_path / "empty-folder", None, ro3dizorev.UnreadableError),
        (container_files["refused-text.mp2"], None, ro3dizorev.NoAudioError),
        (container_files["refused-empty.mp2"], None, ro3dizorev.NoAudioError),
        (container_files["refused-pcm.wav"], None, ro3dizorev.NoAudioError),
        (container_files["refused-layer3.mp3"], None, ro3dizorev.NotDecodedError),
        (container_files["refused-mpeg25.mp3"], None, ro3dizorev.NotDecodedError),
        (stream, "3", ro3dizorev.NoSuchStreamError),
        (stream, "pid:0x999", ro3dizorev.NoSuchStreamError),
        (stream, "lang:fra", ro3dizorev.NoSuchStreamError),
    ]
    for path, choice, error in cases:
        message = tool.message("decode", path, *(["--stream", choice] if choice else []))
        for attempt in [lambda: ro3dizorev.read(path, stream=choice),
                        lambda: next(ro3dizorev.blocks(path, stream=choice))]:
            with pytest.raises(error) as refused:
                attempt()
            assert str(refused.value) == message and refused.value.file == str(path)
    assert "is recognised but not decoded" in tool.message("decode", container_files["refused-layer3.mp3"])
    assert issubclass(ro3dizorev.UnreadableError, OSError)

    lost = OSError("the connection was lost")
    with pytest.raises(ro3dizorev.UnreadableError, match="^<file>: cannot read: the connection was lost$") as refused:
        ro3dizorev.read(io.BufferedReader(FailingFile(lost)))
    assert refused.value.__cause__ is lost
    with pytest.raises(KeyboardInterrupt):
        ro3dizorev.read(FailingFile(KeyboardInterrupt()))
    with pytest.raises(ro3dizorev.UnreadableError, match="not bytes"):
        ro3dizorev.read(io.StringIO("text"))

    decoder = ro3dizorev.Decoder(name="feed")
    movie = container_files["refused-movie.mkv"].read_bytes()
    refusals = []
    for chunk in [movie, b"more"]:
        with pytest.raises(ro3dizorev.ContainerNotReadError) as refused:
            decoder.decode(chunk)
        refusals.append(str(refused.value))
    assert refusals[0] == refusals[1] and refusals[0].startswith("feed: a Matroska file")


@pytest.mark.parametrize("file, arguments, error", [
    (b"", {"stream": "second"}, ValueError),
    (b"", {"stream": -1}, ValueError),
    (b"", {"threads": 0}, ValueError),
    (b"", {"threads": 65}, ValueError),
    (b"", {"dtype": "int32"}, ValueError),
    (12, {}, TypeError),
    (np.zeros((4, 4), dtype=np.uint8)[:, ::2], {}, TypeError),
])
def test_arguments_out_of_range_are_refused_before_decoding(file, arguments, error):
    with pytest.raises(error):
        ro3dizorev.read(file, **arguments)
