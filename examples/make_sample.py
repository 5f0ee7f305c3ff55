#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Makes examples/tone.mp2, the sample stream committed with the project:
three seconds of a soft A major chord, stereo at 44100 Hz, encoded by
twolame as Layer II at 128 kbit/s.

    examples/make_sample.py
"""
import math
import os
import struct
import subprocess
import sys

RATE = 44100
SECONDS = 3.0
here = os.path.dirname(os.path.abspath(__file__))

frames = int(RATE * SECONDS)
pcm = bytearray()
for i in range(frames):
    t = i / RATE
    # fade in and out over a tenth of a second
    envelope = min(1.0, t / 0.1, (SECONDS - t) / 0.1)
    left = 0.30 * math.sin(2 * math.pi * 440.0 * t) + 0.15 * math.sin(2 * math.pi * 659.26 * t)
    right = 0.30 * math.sin(2 * math.pi * 554.37 * t) + 0.15 * math.sin(2 * math.pi * 880.0 * t)
    pcm += struct.pack("<hh", round(32767 * envelope * left), round(32767 * envelope * right))

out = os.path.join(here, "tone.mp2")
subprocess.run(["twolame", "--quiet", "-r", "-s", str(RATE), "-N", "2", "-m", "s", "-b", "128", "-", out],
               input=bytes(pcm), check=True)
print(out, file=sys.stderr)
