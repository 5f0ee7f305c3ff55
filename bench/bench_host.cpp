// SPDX-License-Identifier: BSD-2-Clause
#include "bench_host.h"

#include <cstdio>

#include "host/host_loop.h"

namespace bench {

namespace {

// A stream that never ends would be a fault of the library; the benchmark
// gives up on it rather than hanging.
constexpr long max_idle_calls = 100000;

}  // namespace

// Without a decoder or an accepted header, started stays false and the other totals stay 0. The
// format fields are copied once after the start; only pcm_bytes grows with each call.
decode_totals decode_stream(const std::vector<uint8_t>& stream, size_t piece, uint32_t pcm_capacity,
                            pcm_consumer consumer, void* context)
{
    decode_totals totals;
    audio_stream* s = open_VADIdu_Audio_stream();
    if (s == nullptr)
        return totals;
    // The capacity is in bytes, the vector in 16-bit samples. The extra sample covers an odd
    // capacity: 5 bytes need 5 / 2 + 1 = 3 samples.
    std::vector<int16_t> pcm(pcm_capacity / 2 + 1);
    totals.started = host_loop::start(s, stream.data(), stream.size()) < stream.size();
    if (totals.started) {
        const audio_header* h = get_audio_header(s);
        totals.channels = h->channels;
        totals.sample_rate = h->sample_rate;
        totals.layer = h->layer;
        totals.bitrate = h->bitrate;

        // Feeding and flushing share this call, so the tail is counted and consumed too. Each call
        // reuses the buffer, so a consumer must use or copy the samples before returning.
        auto call = [&](const uint8_t* bytes, uint32_t count) {
            const host_loop::step_result r = host_loop::step(s, pcm.data(), pcm_capacity, bytes, count);
            totals.pcm_bytes += r.stored;
            if (consumer && r.stored > 0)
                consumer(context, pcm.data(), r.stored);
            return r;
        };
        const size_t whole = stream.size();
        host_loop::feed(stream.data(), stream.size(), [piece, whole] { return piece == 0 ? whole : piece; }, call,
                        host_loop::feed_end::stream, max_idle_calls);
        host_loop::flush(call, max_idle_calls);
    }
    free_audio_decoder(s);
    return totals;
}

// After a read error the bytes read so far are returned with ok false. An empty file that reads
// without error gives an empty vector with ok true.
std::vector<uint8_t> read_whole_file(const char* path, bool* ok)
{
    std::vector<uint8_t> bytes;
    *ok = false;
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr)
        return bytes;
    // Room for the whole file up front, where its size can be told.
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long size = std::ftell(f);
        if (size > 0)
            bytes.reserve(static_cast<size_t>(size));
        std::rewind(f);
    }
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    *ok = !std::ferror(f);
    std::fclose(f);
    return bytes;
}

}  // namespace bench
