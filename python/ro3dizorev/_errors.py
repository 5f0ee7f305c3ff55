# SPDX-License-Identifier: BSD-2-Clause
"""The errors of ro3dizorev: what stands in the way of decoding an input.

Each class is one kind of refusal of the front end; ``str()`` of an error is
the message the command-line tool prints, "FILE: REASON".
"""

from __future__ import annotations

from typing import Dict, Type


class Error(Exception):
    """An input, or the stream asked for, cannot be decoded.

    ``file`` names the input (a path as given, ``"<bytes>"``, or a file
    object's name); ``reason`` says why, in the tool's words.
    """

    def __init__(self, file: str, reason: str) -> None:
        super().__init__(f"{file}: {reason}" if file else reason)
        self.file = file
        self.reason = reason

    def __reduce__(self):  # errors travel between processes (Dask workers)
        return (type(self), (self.file, self.reason))


class UnreadableError(Error, OSError):
    """The input cannot be read: a missing file, a folder, a read that failed."""


class NoAudioError(Error):
    """The input holds no MPEG audio: no frame, no audio stream, audio of another format."""


class NotDecodedError(Error):
    """MPEG audio of a kind that is recognised but not decoded (Layer III, MPEG 2.5)."""


class NoSuchStreamError(Error):
    """The stream asked for (by number, PID or language) is not in the input."""


class ContainerNotReadError(Error):
    """A container, or a form of one, that this build does not read, or not this way.

    Matroska, MP4 and AVI files are read from a path or bytes (through
    libavformat, where the package was built with its headers), never by a
    Decoder.
    """


class DecodingFailedError(Error):
    """The decoder or the system failed: memory, threads."""


_classes: Dict[str, Type[Error]] = {
    "unreadable": UnreadableError,
    "no_audio": NoAudioError,
    "not_decoded": NotDecodedError,
    "no_such_stream": NoSuchStreamError,
    "not_read": ContainerNotReadError,
    "failed": DecodingFailedError,
}


def refusal_error(kind: str, file: str, reason: str) -> Error:
    """The error of a refusal of the front end, by its kind (called by the extension)."""
    return _classes.get(kind, DecodingFailedError)(file, reason)
