# SPDX-License-Identifier: BSD-2-Clause
"""ro3dizorev: MPEG-1 (and MPEG-2 low-sampling-frequency) audio Layer I and II decoding for numpy.

    data, samplerate = ro3dizorev.read("news.mp2")           # int16 (frames, channels)
    data, samplerate = ro3dizorev.read("match.ts", stream="lang:eng", dtype="float32")
    for block in ro3dizorev.blocks("day.wav", blocksize=48000): ...
    ro3dizorev.info("AVSEQ01.DAT")                            # what `ro3dizorev info --json` says

Inputs are paths, bytes or binary file objects in any container the
command-line tool reads: elementary streams (with tags), MPEG program, system
and transport streams, Video CD files, Broadcast WAV, and, where the package
was built with libavformat's headers, Matroska, MP4 and AVI. The PCM is
exactly the tool's. Refusals raise subclasses of ``ro3dizorev.Error``.
``ro3dizorev.archive`` audits and converts whole archives on a Dask cluster.
"""

from ._decoder import Decoder, Statistics
from ._errors import (
    ContainerNotReadError,
    DecodingFailedError,
    Error,
    NoAudioError,
    NoSuchStreamError,
    NotDecodedError,
    UnreadableError,
)
from ._reading import MutedCause, StreamInfo, blocks, info, read

__version__ = "1.0.0"

__all__ = [
    "ContainerNotReadError",
    "Decoder",
    "DecodingFailedError",
    "Error",
    "MutedCause",
    "NoAudioError",
    "NoSuchStreamError",
    "NotDecodedError",
    "Statistics",
    "StreamInfo",
    "UnreadableError",
    "blocks",
    "info",
    "read",
]
