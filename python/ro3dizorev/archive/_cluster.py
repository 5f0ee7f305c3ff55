# SPDX-License-Identifier: BSD-2-Clause
"""Running one task per file on a Dask cluster, or here when there is none."""

from __future__ import annotations

import math
import os
from typing import Any, Callable, Dict, Iterable, List, Optional, Sequence

Row = Dict[str, Any]

# Files of one task, at most: a million files make 10,000 tasks, which the
# scheduler keeps track of easily, and a few hundred make one each, which
# spreads them evenly over the workers.
most_tasks = 10_000


def files_in(paths: Iterable[Any]) -> List[str]:
    """The files of the given paths: a folder's files, found recursively
    (names starting with a dot left out), in name order; other paths as they
    are, so that a missing one is reported as unreadable."""
    files: List[str] = []
    for path in map(os.fspath, paths):
        if not os.path.isdir(path):
            files.append(path)
            continue
        found = []
        for folder, subfolders, names in os.walk(path):
            subfolders[:] = [s for s in subfolders if not s.startswith(".")]
            found.extend(os.path.join(folder, n) for n in names if not n.startswith("."))
        files.extend(sorted(found))
    return files


def error_fields(error: BaseException) -> Row:
    """The error columns of a row: the message and the class of the error."""
    from .. import Error

    message = str(error) if isinstance(error, Error) else f"{type(error).__name__}: {error}"
    return {"error": message, "error_kind": type(error).__name__}


def run_batch(task: Callable[..., List[Row]], items: Sequence[Any], options: Dict[str, Any]) -> List[Row]:
    rows: List[Row] = []
    for item in items:
        rows.extend(task(item, **options))
    return rows


def run_tasks(
    task: Callable[..., List[Row]],
    items: Sequence[Any],
    options: Dict[str, Any],
    failed_row: Callable[[Any, BaseException], Row],
    client: Any = None,
    progress: bool = False,
) -> List[Row]:
    """The rows of task(item, **options) for every item, in the items' order.

    On `client`, or on Dask's default client where there is one, each task
    takes a batch of items and sends back its rows, never the PCM; without a
    client the items are taken here one after another. A task that fails as
    a whole (a worker that dies) gives each of its items the row of
    failed_row(item, error).
    """
    if client is None:
        client = default_client()
    if client is None:
        return run_batch(task, items, options)
    import distributed

    size = max(1, math.ceil(len(items) / most_tasks))
    batches = [list(items[i : i + size]) for i in range(0, len(items), size)]
    futures = client.map(run_batch, [task] * len(batches), batches, [options] * len(batches), pure=False)
    if progress:
        distributed.progress(futures)
    rows: List[Row] = []
    for future, batch in zip(futures, batches):
        try:
            rows.extend(future.result())
        except Exception as error:
            rows.extend(failed_row(item, error) for item in batch)
    return rows


def default_client() -> Optional[Any]:
    try:
        import distributed

        return distributed.default_client()
    except (ImportError, ValueError):
        return None
