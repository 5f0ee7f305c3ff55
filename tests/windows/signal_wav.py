# SPDX-License-Identifier: BSD-2-Clause
"""A test signal as a 16-bit WAV file, for the encoder the DLL stage runs:
two tones per channel and a little noise, the same bytes on every machine.

    python3 signal_wav.py OUT.wav RATE CHANNELS SECONDS
"""
import math
import struct
import sys
import wave

path, rate, channels, seconds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
state, samples = 12345, bytearray()
for i in range(int(rate * seconds)):
    t = i / rate
    for c in range(channels):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        value = (9000 * math.sin(2 * math.pi * (440 + 220 * c) * t) +
                 6000 * math.sin(2 * math.pi * (2500 + 700 * c) * t) + (state >> 16) % 2001 - 1000)
        samples += struct.pack("<h", int(round(value)))
with wave.open(path, "wb") as w:
    w.setnchannels(channels)
    w.setsampwidth(2)
    w.setframerate(rate)
    w.writeframes(bytes(samples))
