# SPDX-License-Identifier: BSD-2-Clause
"""Reading whole inputs: read(), blocks() and info()."""

from __future__ import annotations

import json
from typing import Any, Dict, Iterator, List, Optional, Tuple, TypedDict, Union

import numpy as np
import numpy.typing as npt

from . import _native
from ._source import File, source_of

# A stream by its number in info()'s list (from 0), or as the tool's
# --stream takes it: "N", "pid:0x2b6" or "pid:694", "lang:deu".
Stream = Union[int, str, None]
DType = Union[str, np.dtype, type]


class MutedCause(TypedDict):
    """Frames muted for one cause, and the input offset of the first."""

    cause: str
    frames: int
    first_offset: int


class StreamInfo(TypedDict, total=False):
    """One audio stream as ``ro3dizorev info --json`` describes it, with the input's container.

    The fields after ``decoded`` are there where the stream is decoded; one
    that is not has ``reason`` instead. ``pid`` and ``program`` are given for
    transport streams, ``track`` for Matroska, MP4 and AVI files, ``language``
    where a table or track header gives one.
    """

    container: str
    index: int
    label: str
    pid: int
    program: int
    track: int
    language: str
    decoded: bool
    reason: str
    start_offset: int
    version: str
    layer: int
    sample_rate: int
    mode: str
    channels: int
    free_format: bool
    bitrate_kbps: Optional[int]
    variable_bitrate: bool
    crc_protected: bool
    emphasis: str
    copyright: bool
    original: bool
    frames: int
    duration_seconds: float
    muted_frames: int
    muted_causes: List[MutedCause]
    left_out_frames: int
    crc_errors: int


def dtype_name(dtype: DType) -> str:
    """"int16", "float32" or "float64" (the extension refuses any other)."""
    return np.dtype(dtype).name


def shaped(data: np.ndarray, always_2d: bool) -> np.ndarray:
    return data if always_2d or data.shape[1] != 1 else data[:, 0]


def read(
    file: File,
    *,
    stream: Stream = None,
    dtype: DType = "int16",
    threads: Optional[int] = None,
    always_2d: bool = True,
) -> Tuple[npt.NDArray[Any], int]:
    """Decodes a stream of ``file`` to its end: ``(data, samplerate)``.

    ``file`` is a path, bytes in memory (bytes, bytearray, memoryview) or a
    binary file object, in any container the command-line tool reads (found
    from the content); ``"-"`` is standard input. ``stream`` chooses the
    stream as the tool's ``--stream`` does (default: the first). ``data`` has
    the shape (frames, channels): ``dtype`` int16 is the library's PCM as it
    is, float32 and float64 that PCM divided by 32768, exactly. Damaged
    frames come out as silence; ``info()`` counts them. ``threads`` decode
    parts of a long stream at once (default: the processors the process may
    use, at most 16); the PCM is the same for every count. With ``always_2d``
    false, a single-channel stream gives a 1-D array.

    The GIL is released while decoding, so Python threads decode different
    inputs at the same time. Raises an ``ro3dizorev.Error`` subclass where the
    input cannot be decoded.
    """
    kind, source, name = source_of(file)
    data, samplerate = _native.read(kind, source, name, stream, dtype_name(dtype), threads)
    return shaped(data, always_2d), samplerate


def info(file: File) -> List[StreamInfo]:
    """Describes every audio stream of ``file``, as ``ro3dizorev info --json`` does.

    One dictionary per stream with the tool's fields (where the audio starts,
    version, layer, rate, mode, bitrate, frames, duration, the frames a full
    decode mutes by cause with the offset of the first, CRC errors, PID,
    program and language), and ``container``. The whole input is read.
    Raises an ``ro3dizorev.Error`` subclass where it holds no MPEG audio or
    cannot be read.
    """
    kind, source, name = source_of(file)
    report = json.loads(_native.info_json(kind, source, name))
    streams: List[StreamInfo] = []
    for stream in report["streams"]:
        description: Dict[str, Any] = {"container": report["container"]}
        description.update(stream)
        streams.append(description)  # type: ignore[arg-type]
    return streams


def blocks(
    file: File,
    blocksize: int = 65536,
    overlap: int = 0,
    *,
    fill_value: Optional[float] = None,
    stream: Stream = None,
    dtype: DType = "int16",
    threads: Optional[int] = None,
    always_2d: bool = True,
) -> Iterator[npt.NDArray[Any]]:
    """Decodes a stream of ``file`` block by block, in bounded memory.

    Yields arrays of ``blocksize`` frames (the last one shorter, or filled
    with ``fill_value`` where one is given); each block after the first
    repeats the last ``overlap`` frames of the one before. Together the
    blocks are the PCM ``read()`` gives. The input and the other arguments
    are those of ``read()``. The decoding runs on a thread of its own ahead of
    the blocks taken, holding about two blocks, so an hour-long recording
    takes no more memory than a minute: about 1.5 MiB besides the blocks on
    one thread, and two parts of about 4 MiB for each further thread. Raises an ``ro3dizorev.Error``
    subclass, when the first block is taken, where the input cannot be
    decoded.
    """
    if blocksize < 1:
        raise ValueError(f"blocksize wants a number of frames from 1 on, not {blocksize}")
    if not 0 <= overlap < blocksize:
        raise ValueError(f"overlap wants a number of frames from 0 to blocksize - 1, not {overlap}")
    reader = open_block_reader(file, blocksize, stream, dtype, threads)
    try:
        block = reader.take(blocksize)
        while len(block):
            # Taken before the block is handed out, which its user may change.
            tail = block[blocksize - overlap :].copy() if overlap else None
            yield shaped(_filled(block, blocksize, fill_value), always_2d)
            if len(block) < blocksize:
                return
            more = reader.take(blocksize - overlap)
            if not len(more):
                return
            block = more if tail is None else np.concatenate((tail, more))
    finally:
        reader.close()


def open_block_reader(file: File, blocksize: int, stream: Stream, dtype: DType, threads: Optional[int]) -> Any:
    """The decoding behind blocks(): take(frames) gives the next frames, and
    once one block is taken, samplerate and channels tell the format; close()
    stops it. The queue holds about two stereo blocks, at least 256 Ki samples."""
    kind, source, name = source_of(file)
    queue_samples = max(4 * blocksize, 1 << 18)
    return _native.open_blocks(kind, source, name, stream, dtype_name(dtype), threads, queue_samples)


def _filled(block: np.ndarray, blocksize: int, fill_value: Optional[float]) -> np.ndarray:
    if fill_value is None or len(block) == blocksize:
        return block
    filled = np.full((blocksize, block.shape[1]), fill_value, dtype=block.dtype)
    filled[: len(block)] = block
    return filled
