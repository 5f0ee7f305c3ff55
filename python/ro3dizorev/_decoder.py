# SPDX-License-Identifier: BSD-2-Clause
"""Decoder: the bytes of an input pushed as they arrive."""

from __future__ import annotations

from dataclasses import dataclass
from typing import Any, Optional

import numpy.typing as npt

from . import _native
from ._reading import DType, Stream, dtype_name, shaped


@dataclass(frozen=True)
class Statistics:
    """What the frame walk has found so far in a Decoder's stream.

    ``muted_frames`` is the sum of ``crc_errors`` (check words that failed),
    ``refused_headers`` (header words that do not belong to the stream) and
    ``overlong_frames`` (frames whose audio data needs more bits than they
    have); each muted frame comes out as silence. ``left_out_frames`` counts
    the frames of refused header words beyond what their bytes would play,
    which are not output at all.
    """

    frames: int = 0
    muted_frames: int = 0
    crc_errors: int = 0
    refused_headers: int = 0
    overlong_frames: int = 0
    left_out_frames: int = 0


class Decoder:
    """Decodes an input whose bytes arrive over time: a live DVB or RTP feed, a download.

    ``decode(chunk)`` takes the next bytes, of any size, and returns the PCM
    they complete; ``flush()`` ends the input and returns the rest. Together
    the arrays are the PCM ``read()`` gives for the same bytes, whatever the
    sizes of the chunks. Every container the tool reads is decoded, but
    Matroska, MP4 and AVI files, which must be sought in (``read()`` takes
    them). The first 4096 bytes are held back until they tell the container.

    ``stream``, ``dtype`` and ``always_2d`` are those of ``read()``.
    ``threads`` is 1 by default: PCM comes out as soon as its frames arrive,
    whereas on several threads it comes in parts of about a million samples.
    ``name`` names the input in messages. The GIL is released while decoding.
    """

    def __init__(
        self,
        *,
        stream: Stream = None,
        dtype: DType = "int16",
        threads: Optional[int] = 1,
        always_2d: bool = True,
        name: str = "<stream>",
    ) -> None:
        self._always_2d = always_2d
        self._decoder = _native.PushDecoder(stream, dtype_name(dtype), threads, name)

    def decode(self, chunk: Any) -> npt.NDArray[Any]:
        """The PCM the bytes of ``chunk`` (any bytes-like object) complete, (frames, channels).

        Before the stream has started the array is empty, of shape (0, 0).
        Raises an ``ro3dizorev.Error`` subclass once the input is refused, and
        again on every later call.
        """
        return self._shaped(self._decoder.decode(memoryview(chunk).cast("B")))

    def flush(self) -> npt.NDArray[Any]:
        """Ends the input: the rest of the PCM (the last frames are held until the end is known)."""
        return self._shaped(self._decoder.flush())

    @property
    def samplerate(self) -> Optional[int]:
        """The stream's sampling rate once it has started, else None."""
        return self._decoder.samplerate or None

    @property
    def channels(self) -> Optional[int]:
        """The stream's channel count once it has started, else None."""
        return self._decoder.channels or None

    @property
    def statistics(self) -> Statistics:
        """The counts of frames so far."""
        return Statistics(**self._decoder.counts)

    def _shaped(self, data: npt.NDArray[Any]) -> npt.NDArray[Any]:
        return shaped(data, self._always_2d) if data.shape[1] else data
