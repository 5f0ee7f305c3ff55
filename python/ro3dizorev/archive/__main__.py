# SPDX-License-Identifier: BSD-2-Clause
"""python -m ro3dizorev.archive: audit or convert archives on a Dask cluster.

    python -m ro3dizorev.archive audit DIR... [--scheduler ADDR] [--workers N] --out report.csv
    python -m ro3dizorev.archive convert DIR... --to OUT_DIR [--format flac|wav] [--stream S] ...

Without --scheduler, a LocalCluster of N worker processes (default: the
processors the process may use) is started for the run, and stopped after.
"""

from __future__ import annotations

import argparse
import json
import logging
import os
import sys
from typing import Any, List, Optional

from . import audit, convert, files_in


def usable_processors() -> int:
    return len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count() or 1


def positive(text: str) -> int:
    if not text.isdigit() or int(text) < 1:
        raise argparse.ArgumentTypeError(f"wants a number from 1 on, not '{text}'")
    return int(text)


def parser() -> argparse.ArgumentParser:
    p = argparse.ArgumentParser(
        prog="python -m ro3dizorev.archive",
        description="Audits or converts archives of MPEG audio Layer I/II files on a Dask cluster.",
    )
    commands = p.add_subparsers(dest="command", required=True)

    def cluster_options(c: argparse.ArgumentParser) -> None:
        c.add_argument("paths", nargs="+", metavar="DIR",
                       help="folders (searched recursively, names starting with a dot left out) or files")
        c.add_argument("--scheduler", metavar="ADDR",
                       help="the address of a Dask scheduler (tcp://host:8786); default: a LocalCluster")
        c.add_argument("--workers", type=positive, metavar="N",
                       help="worker processes of the LocalCluster (default: the usable processors)")

    a = commands.add_parser("audit", help="one row per audio stream of every file: info, peak, RMS, SHA-256, errors")
    cluster_options(a)
    a.add_argument("--out", required=True, metavar="FILE",
                   help="the report: CSV (.csv) or JSON Lines (.jsonl, .json)")

    c = commands.add_parser("convert", help="decode every file to FLAC or WAV")
    cluster_options(c)
    c.add_argument("--to", required=True, metavar="OUT_DIR", help="where the outputs go, in the folders' tree")
    c.add_argument("--format", choices=["flac", "wav"], default="flac")
    c.add_argument("--stream", metavar="S", help="the stream of each file: N, pid:P or lang:L (default 0)")
    c.add_argument("--out", metavar="FILE", help="a report of the outputs: CSV (.csv) or JSON Lines (.jsonl)")
    return p


def plain(value: Any) -> Any:
    """A cell as JSON has it: missing values null, numpy's numbers Python's."""
    import pandas as pd

    if isinstance(value, list):
        return value
    if pd.isna(value):
        return None
    return value.item() if hasattr(value, "item") else value


def write_report(frame: Any, out: str) -> None:
    if out.endswith((".jsonl", ".json")):
        with open(out, "w", encoding="ascii") as lines:
            for record in frame.to_dict("records"):
                lines.write(json.dumps({k: plain(v) for k, v in record.items()}) + "\n")
        return
    if not out.endswith(".csv"):
        raise SystemExit(f"python -m ro3dizorev.archive: cannot tell the report's format from '{out}': .csv or .jsonl")
    table = frame.copy()
    if "muted_causes" in table:
        table["muted_causes"] = [None if c is None else json.dumps(c) for c in table["muted_causes"]]
    table.to_csv(out, index=False)


def client_for(args: argparse.Namespace) -> Any:
    from distributed import Client, LocalCluster

    if args.scheduler:
        return Client(args.scheduler)
    cluster = LocalCluster(n_workers=args.workers or usable_processors(), threads_per_worker=1, processes=True,
                           dashboard_address=":0", silence_logs=logging.CRITICAL)
    return Client(cluster)


def main(argv: Optional[List[str]] = None) -> int:
    args = parser().parse_args(argv)
    files = files_in(args.paths)
    if not files:
        print("python -m ro3dizorev.archive: no files in " + ", ".join(args.paths), file=sys.stderr)
        return 1
    client = client_for(args)
    try:
        if args.command == "audit":
            frame = audit(files, client, progress=True)
            failed = int(frame["error"].notna().sum())
            what = f"{len(files)} files, {len(frame)} streams, {failed} not decoded"
        else:
            roots = [p if os.path.isdir(p) else os.path.dirname(os.path.abspath(p)) for p in args.paths]
            frame = convert(files, args.to, args.format, client=client, stream=args.stream,
                            root=os.path.commonpath([os.path.abspath(r) for r in roots]), progress=True)
            failed = int(frame["error"].notna().sum())
            what = f"{len(files) - failed} of {len(files)} files converted to {args.format} in {args.to}"
    finally:
        cluster = client.cluster
        client.close()
        if cluster is not None and not args.scheduler:
            cluster.close()
    if args.out:
        write_report(frame, args.out)
        what += f"; report in {args.out}"
    print(what, file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
