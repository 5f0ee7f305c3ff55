# SPDX-License-Identifier: BSD-2-Clause
"""Archives audited and converted on a Dask cluster.

    from distributed import Client, LocalCluster
    from ro3dizorev.archive import audit, convert, files_in

    client = Client(LocalCluster(n_workers=8, threads_per_worker=1))   # or Client("tcp://scheduler:8786")
    report = audit(files_in(["/archive/radio"]), client)               # one row per stream of every file
    report[report.error.notna() | (report.muted_frames > 0)]
    convert(files_in(["/archive/radio"]), "/archive/flac", "flac", client=client)

Each file is one task on a worker, which reads it by its path and sends back
a row of figures, never the PCM; a file that cannot be decoded is a row with
its error. ``python -m ro3dizorev.archive audit DIR... --out report.csv``
does the same from the command line. Needs Debian's python3-dask,
python3-distributed, python3-pandas and (for convert) python3-soundfile.
"""

from ._audit import audit, audit_file
from ._cluster import files_in
from ._convert import convert, convert_file

__all__ = ["audit", "audit_file", "convert", "convert_file", "files_in"]
