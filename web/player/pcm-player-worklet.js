// SPDX-License-Identifier: BSD-2-Clause
// The player's AudioWorklet processor: plays planar Float32 PCM handed to it
// in chunks, in order, and silence when it runs out. Chunks come through the
// port ({ chunk: [Float32Array per channel] }) or, for a render known in
// advance, as processorOptions.chunks. { reset: true } drops what waits (a
// seek). It reports the frames it has played, what waits, and the peak of
// each channel since its last report, about every 50 ms.
class PcmPlayer extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const settings = options.processorOptions ?? {};
    this.queue = [...(settings.chunks ?? [])];
    this.offset = 0;     // frames of queue[0] already played
    this.played = 0;     // frames played since the last reset
    this.queued = this.queue.reduce((n, c) => n + c[0].length, 0);
    this.underruns = 0;
    this.peaks = [0, 0];
    this.quanta = 0;
    this.port.onmessage = (event) => {
      const m = event.data;
      if (m.reset) {
        this.queue = [];
        this.offset = 0;
        this.played = 0;
        this.queued = 0;
      }
      if (m.chunk) {
        this.queue.push(m.chunk);
        this.queued += m.chunk[0].length;
      }
    };
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const n = out[0].length;
    let i = 0;
    while (i < n && this.queue.length > 0) {
      const chunk = this.queue[0];
      const take = Math.min(n - i, chunk[0].length - this.offset);
      for (let c = 0; c < out.length; ++c) {
        const plane = chunk[Math.min(c, chunk.length - 1)];
        out[c].set(plane.subarray(this.offset, this.offset + take), i);
        for (let k = this.offset; k < this.offset + take; ++k) {
          const v = Math.abs(plane[k]);
          if (v > this.peaks[c & 1])
            this.peaks[c & 1] = v;
        }
      }
      i += take;
      this.offset += take;
      this.played += take;
      this.queued -= take;
      if (this.offset === chunk[0].length) {
        this.queue.shift();
        this.offset = 0;
      }
    }
    if (i < n) {
      for (const plane of out)
        plane.fill(0, i);
      if (this.played > 0)
        ++this.underruns;
    }
    if (++this.quanta * n >= sampleRate / 20) {
      this.port.postMessage({ played: this.played, queued: this.queued, peaks: this.peaks, underruns: this.underruns });
      this.peaks = [0, 0];
      this.quanta = 0;
    }
    return true;
  }
}

registerProcessor('pcm-player', PcmPlayer);
