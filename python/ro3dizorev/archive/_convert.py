# SPDX-License-Identifier: BSD-2-Clause
"""convert(): files decoded to WAV or FLAC on the workers."""

from __future__ import annotations

import hashlib
import os
import tempfile
from typing import Any, Dict, List, Optional, Sequence, Tuple

from .._reading import Stream, open_block_reader
from ._cluster import Row, error_fields, run_tasks

formats = {"flac": ("FLAC", ".flac"), "wav": ("WAV", ".wav")}
columns = ["path", "output", "sample_rate", "channels", "pcm_frames", "sha256", "error", "error_kind"]
column_types = {"sample_rate": "Int64", "channels": "Int64", "pcm_frames": "Int64"}
block_frames = 1 << 17


def convert_file(job: Tuple[str, str], *, format: str = "flac", stream: Stream = None,
                 threads: Optional[int] = 1) -> List[Row]:
    """Decodes the file job[0] to job[1], a WAV or FLAC file of 16-bit PCM written
    through soundfile, block by block. The file is written under a temporary
    name beside it and put in place when complete, so a failure leaves no
    output. One row: the output, its format and length and the SHA-256 of
    its PCM, or the error."""
    import soundfile

    path, output = job
    row: Row = {"path": path, "output": output}
    sound_format, _ = formats[format]
    digest = hashlib.sha256()
    frames = 0
    temporary = None
    try:
        reader = open_block_reader(path, block_frames, stream, "int16", threads)
        try:
            block = reader.take(block_frames)
            os.makedirs(os.path.dirname(output) or ".", exist_ok=True)
            descriptor, temporary = tempfile.mkstemp(dir=os.path.dirname(output) or ".",
                                                     prefix="." + os.path.basename(output) + ".part-")
            os.close(descriptor)
            with soundfile.SoundFile(temporary, "w", samplerate=reader.samplerate, channels=reader.channels,
                                     subtype="PCM_16", format=sound_format) as sound:
                while len(block):
                    sound.write(block)
                    digest.update(block)
                    frames += len(block)
                    block = reader.take(block_frames)
            os.replace(temporary, output)
            temporary = None
            row.update(sample_rate=reader.samplerate, channels=reader.channels, pcm_frames=frames,
                       sha256=digest.hexdigest())
        finally:
            reader.close()
    except Exception as error:
        row.update(error_fields(error))
    finally:
        if temporary:
            os.unlink(temporary)
    return [row]


def failed_row(job: Tuple[str, str], error: BaseException) -> Row:
    row: Row = {"path": job[0], "output": job[1]}
    row.update(error_fields(error))
    return row


def output_names(files: Sequence[str], out_dir: Any, extension: str, root: Optional[Any]) -> List[str]:
    """Each file's output: its path below `root` (by default the folder that
    holds them all), under out_dir, with the format's extension."""
    if root is None:
        root = os.path.commonpath([os.path.dirname(os.path.abspath(f)) for f in files]) if files else "."
    root = os.path.abspath(os.fsdecode(os.fspath(root)))
    out = os.fsdecode(os.fspath(out_dir))
    names = []
    for f in files:
        relative = os.path.relpath(os.path.abspath(f), root)
        names.append(os.path.join(out, os.path.splitext(relative)[0] + extension))
    return names


def convert(
    paths: Sequence[Any],
    out_dir: Any,
    format: str = "flac",
    *,
    client: Any = None,
    stream: Stream = None,
    root: Optional[Any] = None,
    threads: Optional[int] = 1,
    progress: bool = False,
) -> Any:
    """Decodes files to ``format`` ("flac" or "wav", 16-bit PCM) in ``out_dir``, on the workers.

    Each output keeps the file's path below ``root`` (by default the folder
    that holds all the files) with the format's extension:
    ``archive/1998/news.mp2`` becomes ``OUT/1998/news.flac``. ``stream``
    chooses the stream of each file as ``read()`` does. Returns a pandas
    DataFrame, one row per file: ``path``, ``output``, ``sample_rate``,
    ``channels``, ``pcm_frames``, ``sha256`` of the PCM, and ``error``/
    ``error_kind`` where the file could not be converted (no output is then
    left). ``client``, ``threads`` and ``progress`` are those of ``audit()``;
    the workers must be able to write to ``out_dir`` by the same path.
    """
    import pandas as pd

    if format not in formats:
        raise ValueError(f"format wants 'flac' or 'wav', not {format!r}")
    files = [os.fsdecode(os.fspath(p)) for p in paths]
    jobs = list(zip(files, output_names(files, out_dir, formats[format][1], root)))
    options: Dict[str, Any] = {"format": format, "stream": stream, "threads": threads}
    rows = run_tasks(convert_file, jobs, options, failed_row, client, progress)
    frame = pd.DataFrame.from_records(rows, columns=columns)
    return frame.astype({c: column_types.get(c, "string") for c in columns})
