// SPDX-License-Identifier: BSD-2-Clause
// The host decode loop of the benchmark and the raw decoder: the shared
// calling protocol (host/host_loop.h) with pieces of one size, a PCM consumer
// and totals.
#ifndef RO3DIZOREV_BENCH_HOST_H
#define RO3DIZOREV_BENCH_HOST_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ro3dizorev.h"

namespace bench {

// Receives the PCM of every call: `count` bytes of interleaved 16-bit samples.
typedef void (*pcm_consumer)(void* context, const int16_t* pcm, uint32_t count);

struct decode_totals {
    bool started = false;  // init_audio_decoder accepted a header
    int channels = 0;
    int sample_rate = 0;
    int layer = 0;
    int bitrate = 0;       // kbit/s of the first header
    uint64_t pcm_bytes = 0;
};

// Decodes `stream`, offering at most `piece` new bytes per call (0: the whole
// rest at once) into a PCM buffer of `pcm_capacity` bytes.
decode_totals decode_stream(const std::vector<uint8_t>& stream, size_t piece, uint32_t pcm_capacity,
                            pcm_consumer consumer, void* context);

std::vector<uint8_t> read_whole_file(const char* path, bool* ok);

}  // namespace bench

#endif
