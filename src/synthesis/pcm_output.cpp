#include "synthesis/pcm_output.h"

#include "interface/audio_stream.h"

namespace {

inline int16_t clip_pcm(int32_t v)
{
    if (v >= 32768)
        return 32767;
    if (v < -32768)
        return -32768;
    return static_cast<int16_t>(v);
}

// Little-endian whatever the host's byte order.
inline void store_sample(int16_t* pcm, uint32_t index, int16_t v)
{
    uint8_t* p = reinterpret_cast<uint8_t*>(pcm) + 2 * static_cast<uintptr_t>(index);
    const uint16_t u = static_cast<uint16_t>(v);
    p[0] = static_cast<uint8_t>(u & 0xFF);
    p[1] = static_cast<uint8_t>(u >> 8);
}

}  // namespace

void emit_pcm(audio_stream* decoder, int32_t n, const int32_t pcm_block[2][3][32], int16_t* pcm,
              uint32_t capacity)
{
    const uint32_t cap = capacity / 2;
    const int32_t channels = decoder->audio_header.channels;
    int16_t* const overflow_end = decoder->overflow_buffer + overflow_buffer_samples;
    for (int32_t b = 0; b < n; ++b) {
        for (int32_t j = 0; j < 32; ++j) {
            for (int32_t ch = 0; ch < channels; ++ch) {
                const int16_t v = clip_pcm(pcm_block[ch][b][j]);
                if (decoder->samples_written < cap) {
                    store_sample(pcm, decoder->samples_written, v);
                    ++decoder->samples_written;
                } else if (decoder->overflow_write_pos != overflow_end) {
                    *decoder->overflow_write_pos++ = v;
                    ++decoder->overflow_pending;
                }
                // Beyond the overflow buffer's end the sample is dropped; the
                // decode stage's order of work never gets there.
            }
        }
    }
}

uint32_t drain_overflow(audio_stream* decoder, int16_t* pcm, uint32_t capacity)
{
    const uint32_t cap = capacity / 2;
    decoder->samples_written = 0;
    const uint32_t pending = decoder->overflow_pending;
    if (pending == 0) {
        decoder->overflow_write_pos = decoder->overflow_buffer;
        return 0;
    }
    // The oldest held-back samples, as many as the buffer takes; counted in
    // locals, which the byte stores below cannot reach.
    const int16_t* src = decoder->overflow_write_pos - pending;
    const uint32_t n = pending < cap ? pending : cap;
    for (uint32_t i = 0; i < n; ++i)
        store_sample(pcm, i, src[i]);
    decoder->samples_written = n;
    decoder->overflow_pending = pending - n;
    if (pending == n) {
        decoder->overflow_write_pos = decoder->overflow_buffer;
        return 2 * n;
    }
    return 2 * cap;
}
