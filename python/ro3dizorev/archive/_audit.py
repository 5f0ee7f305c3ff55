# SPDX-License-Identifier: BSD-2-Clause
"""audit(): what every stream of every file holds, as a table."""

from __future__ import annotations

import hashlib
import math
import os
from typing import Any, Dict, List, Optional, Sequence

import numpy as np

from .. import info
from .._reading import open_block_reader
from ._cluster import Row, error_fields, run_tasks

# The fields of `ro3dizorev info --json` for each stream, in its order.
info_columns = [
    "container", "label", "pid", "program", "track", "language", "decoded", "reason", "start_offset",
    "version", "layer", "sample_rate", "mode", "channels", "free_format", "bitrate_kbps",
    "variable_bitrate", "crc_protected", "emphasis", "copyright", "original", "frames",
    "duration_seconds", "muted_frames", "muted_causes", "left_out_frames", "crc_errors",
]
# What decoding the stream finds.
pcm_columns = ["pcm_frames", "peak_ch0", "peak_ch1", "rms_ch0", "rms_ch1", "sha256"]
columns = ["path", "stream"] + info_columns + pcm_columns + ["error", "error_kind"]

# pandas types of the columns; the rest are strings, and muted_causes holds lists.
column_types: Dict[str, str] = {
    **{c: "Int64" for c in ["stream", "pid", "program", "track", "start_offset", "layer", "sample_rate",
                            "channels", "bitrate_kbps", "frames", "muted_frames", "left_out_frames",
                            "crc_errors", "pcm_frames"]},
    **{c: "boolean" for c in ["decoded", "free_format", "variable_bitrate", "crc_protected", "copyright",
                              "original"]},
    **{c: "Float64" for c in ["duration_seconds", "peak_ch0", "peak_ch1", "rms_ch0", "rms_ch1"]},
    "muted_causes": "object",
}

full_scale = 32768
block_frames = 1 << 17


def pcm_figures(path: str, stream: int, threads: Optional[int]) -> Row:
    """Peak and RMS per channel (fractions of full scale) and the SHA-256 of
    the stream's PCM, decoded block by block: the digest is that of the
    tool's raw output (interleaved 16-bit little-endian samples)."""
    digest = hashlib.sha256()
    peaks: List[int] = []
    squares: List[int] = []
    frames = 0
    # One buffer for the samples as doubles, whose sums of squares are then
    # exact (every partial sum an integer below 2**53): Dask's workers return
    # freed memory to the system at once, so a new one for every block would
    # cost its page faults each time.
    wide = np.empty(block_frames)
    reader = open_block_reader(path, block_frames, stream, "int16", threads)
    try:
        while True:
            block = reader.take(block_frames)
            if not len(block):
                break
            digest.update(block)
            frames += len(block)
            if not peaks:
                peaks, squares = [0] * block.shape[1], [0] * block.shape[1]
            for c in range(block.shape[1]):
                samples = block[:, c]
                peaks[c] = max(peaks[c], int(samples.max()), -int(samples.min()))
                used = wide[: len(block)]
                np.copyto(used, samples)
                squares[c] += int(used.dot(used))
    finally:
        reader.close()
    row: Row = {"pcm_frames": frames, "sha256": digest.hexdigest()}
    for c in range(len(peaks)):
        row[f"peak_ch{c}"] = peaks[c] / full_scale
        row[f"rms_ch{c}"] = math.sqrt(squares[c] / frames) / full_scale
    return row


def audit_file(path: Any, *, threads: Optional[int] = 1) -> List[Row]:
    """The rows of one file: one per audio stream, what info() says of it and
    what decoding it finds, or the error that stops its decoding; a file that
    cannot be described at all is one row with its error."""
    name = os.fsdecode(os.fspath(path))
    try:
        streams = info(path)
    except Exception as error:
        return [failed_row(name, error)]
    rows = []
    for description in streams:
        row: Row = {"path": name, "stream": description["index"]}
        row.update({c: description.get(c) for c in info_columns})
        try:
            row.update(pcm_figures(name, description["index"], threads))
        except Exception as error:
            row.update(error_fields(error))
        rows.append(row)
    return rows


def failed_row(path: Any, error: BaseException) -> Row:
    row: Row = {"path": os.fsdecode(os.fspath(path))}
    row.update(error_fields(error))
    return row


def frame_of(rows: List[Row]) -> Any:
    import pandas as pd

    frame = pd.DataFrame.from_records(rows, columns=columns)
    frame = frame.astype({c: column_types.get(c, "string") for c in columns})
    frame["muted_causes"] = [c if isinstance(c, list) else None for c in frame["muted_causes"]]
    return frame


def audit(
    paths: Sequence[Any],
    client: Any = None,
    *,
    threads: Optional[int] = 1,
    progress: bool = False,
) -> Any:
    """Audits files: a pandas DataFrame with one row per audio stream of every file.

    The columns: ``path`` and ``stream`` (its number, from 0); what
    ``info()`` says of the stream (container, where it starts, version,
    layer, rate, mode, bitrate, frames, duration, muted frames by cause with
    the first offsets, CRC errors, PID, program, track and language); what
    decoding it finds: ``pcm_frames``, ``peak_ch0``/``peak_ch1`` and
    ``rms_ch0``/``rms_ch1`` (fractions of full scale; ch1 empty for one
    channel) and ``sha256`` of the PCM (that of ``ro3dizorev decode -f raw``'s
    output); and ``error``/``error_kind``, the message and class of the error
    of a stream or file that cannot be decoded. A bad file is a row, never the
    end of the job.

    The files are decoded on ``client`` (a ``distributed.Client``: a
    LocalCluster, or a scheduler's address), or on Dask's default client
    where there is one, else here one after another. The workers read the
    files by the same paths and send back rows only. Each file is decoded on
    ``threads`` threads (1: the parallelism is the workers'). ``progress``
    shows Dask's progress bar.
    """
    files = [os.fsdecode(os.fspath(p)) for p in paths]
    rows = run_tasks(audit_file, files, {"threads": threads}, failed_row, client, progress)
    return frame_of(rows)
