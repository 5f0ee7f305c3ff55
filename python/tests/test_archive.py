# SPDX-License-Identifier: BSD-2-Clause
"""ro3dizorev.archive: audit and convert on a LocalCluster of processes, as a serial run gives them."""

from __future__ import annotations

import hashlib
import json
import os
import shutil
import subprocess
import sys

import numpy as np
import pytest

import ro3dizorev
from conftest import conformance_stream, damaged

pd = pytest.importorskip("pandas")
distributed = pytest.importorskip("distributed")
soundfile = pytest.importorskip("soundfile")
from ro3dizorev.archive import audit, convert, files_in  # noqa: E402

# The folder's files, the rows each gives and the class of their errors (None: decoded).
archive_files = {
    "news/l2-fl10.bit": [None],
    "news/two-languages.ts": [None, None],
    "bwf/l1-fl3.wav": [None],
    "damaged.mp2": [None],
    "layer3.mp3": ["NotDecodedError"],
    "notes.txt": ["NoAudioError"],
    "gone.mp2": ["UnreadableError"],
}


@pytest.fixture(scope="module")
def archive(container_files, encode, tmp_path_factory):
    folder = tmp_path_factory.mktemp("archive")
    for sub in ["news", "bwf"]:
        (folder / sub).mkdir()
    shutil.copy(conformance_stream("l2-fl10"), folder / "news/l2-fl10.bit")
    shutil.copy(container_files["l2-fl13.transport2.ts"], folder / "news/two-languages.ts")
    shutil.copy(container_files["l1-fl3.bwf.wav"], folder / "bwf/l1-fl3.wav")
    damaged(encode("protected", 44100, 2, 3.0, "-p"), folder / "damaged.mp2")
    shutil.copy(container_files["refused-layer3.mp3"], folder / "layer3.mp3")
    (folder / "notes.txt").write_text("Recorded at the 1998 festival.\n")
    (folder / "gone.mp2").symlink_to(folder / "moved-elsewhere.mp2")
    (folder / ".hidden.mp2").write_bytes(b"left out")
    return folder


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=":0")
    with distributed.Client(cluster, set_as_default=False) as c:
        yield c
    cluster.close()


def test_audit_on_worker_processes_is_the_serial_run_with_a_row_per_stream(archive, client, tool):
    files = files_in([archive])
    assert [os.path.relpath(f, archive) for f in files] == sorted(archive_files)
    report = audit(files, client)
    pd.testing.assert_frame_equal(report, audit(files))

    assert list(report["path"]) == [str(archive / f) for f in sorted(archive_files) for _ in archive_files[f]]
    assert [None if pd.isna(k) else k for k in report["error_kind"]] == [
        k for f in sorted(archive_files) for k in archive_files[f]]
    for row in report.itertuples():
        if pd.isna(row.container):  # a file that info() refuses: the error alone
            assert row.error.startswith(row.path + ": ") and pd.isna(row.stream)
            continue
        described = ro3dizorev.info(row.path)[row.stream]
        assert {c: getattr(row, c) for c in ["sample_rate", "channels", "frames", "muted_frames", "crc_errors"]
                if c in described} == {c: described[c] for c in ["sample_rate", "channels", "frames", "muted_frames",
                                                                "crc_errors"] if c in described}
        if not pd.isna(row.error):
            assert not row.decoded and row.error == f"{row.path}: {described['reason']}"
            continue
        pcm = tool.raw(row.path, "--stream", str(row.stream))
        assert row.sha256 == hashlib.sha256(pcm).hexdigest()
        data = np.frombuffer(pcm, dtype="<i2").reshape(-1, row.channels).astype(np.float64)
        assert row.pcm_frames == len(data)
        assert row.peak_ch0 == np.abs(data[:, 0]).max() / 32768
        assert row.rms_ch0 == pytest.approx(np.sqrt(np.mean(data[:, 0] ** 2)) / 32768, rel=1e-12)
        assert pd.isna(row.peak_ch1) if row.channels == 1 else row.peak_ch1 == np.abs(data[:, 1]).max() / 32768
    damaged_row = report[report.path.str.endswith("damaged.mp2")].iloc[0]
    assert damaged_row.crc_errors > 0 and damaged_row.muted_causes[0]["cause"] == "CRC errors"


def test_convert_on_worker_processes_writes_the_pcm_and_nothing_for_a_bad_file(archive, client, tmp_path):
    files = files_in([archive])
    for format, extension in [("flac", ".flac"), ("wav", ".wav")]:
        out = tmp_path / format
        report = convert(files, out, format, client=client if format == "flac" else None)
        assert list(report["path"]) == files
        for row in report.itertuples():
            relative = os.path.splitext(os.path.relpath(row.path, archive))[0] + extension
            assert row.output == str(out / relative)
            if pd.isna(row.error):
                data, rate = soundfile.read(row.output, dtype="int16", always_2d=True)
                expected, expected_rate = ro3dizorev.read(row.path)
                assert rate == expected_rate == row.sample_rate and np.array_equal(data, expected)
                assert row.sha256 == hashlib.sha256(expected.tobytes()).hexdigest()
        written = sorted(os.path.relpath(os.path.join(d, n), out) for d, _, names in os.walk(out) for n in names)
        assert written == sorted(r for r in (os.path.relpath(o, out) for o in report.output[report.error.isna()]))


def test_the_command_line_writes_the_reports_of_a_folder(archive, tmp_path):
    command = [sys.executable, "-m", "ro3dizorev.archive"]
    csv, lines = tmp_path / "report.csv", tmp_path / "converted.jsonl"
    done = subprocess.run(command + ["audit", str(archive), "--workers", "2", "--out", str(csv)],
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    assert done.stderr.strip().endswith(f"7 files, 8 streams, 3 not decoded; report in {csv}")
    table = pd.read_csv(csv)
    expected = audit(files_in([archive]))
    assert list(table["path"]) == list(expected["path"])
    assert list(table["sha256"].fillna("")) == list(expected["sha256"].fillna(""))
    assert list(table["error"].fillna("")) == list(expected["error"].fillna(""))
    assert [json.loads(c) if isinstance(c, str) else None for c in table["muted_causes"]] == list(expected["muted_causes"])

    done = subprocess.run(command + ["convert", str(archive), "--to", str(tmp_path / "out"), "--format", "wav",
                                     "--workers", "2", "--out", str(lines)], capture_output=True, text=True,
                          timeout=300)
    assert done.returncode == 0, done.stderr
    rows = [json.loads(line) for line in lines.read_text().splitlines()]
    assert [r["error_kind"] for r in rows] == [archive_files[f][0] for f in sorted(archive_files)]
    assert all(os.path.exists(r["output"]) == (r["error"] is None) for r in rows)
