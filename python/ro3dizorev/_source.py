# SPDX-License-Identifier: BSD-2-Clause
"""How the functions of ro3dizorev take their input."""

from __future__ import annotations

import os
from typing import IO, Tuple, Union

# A path (str or os.PathLike), bytes in memory (any contiguous bytes-like
# object: bytes, bytearray, memoryview, a numpy array of uint8), or a binary
# file object (readinto() or read() giving bytes).
File = Union[str, "os.PathLike[str]", "os.PathLike[bytes]", bytes, bytearray, memoryview, IO[bytes]]


def source_of(file: File) -> Tuple[str, object, str]:
    """(kind, source, name) for the extension: how to read the input, and how messages name it."""
    if isinstance(file, (str, os.PathLike)):
        path = os.fsencode(file)
        return "path", path, os.fsdecode(path)
    if hasattr(file, "readinto") or hasattr(file, "read"):
        name = getattr(file, "name", None)
        return "file", file, name if isinstance(name, str) and name else "<file>"
    try:
        view = memoryview(file)  # type: ignore[arg-type]
    except TypeError:
        raise TypeError(
            "file wants a path, bytes or a binary file object, not " + type(file).__name__
        ) from None
    if not view.c_contiguous:
        raise TypeError("file wants contiguous bytes")
    return "memory", view, "<bytes>"
