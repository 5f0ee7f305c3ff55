// SPDX-License-Identifier: BSD-2-Clause
#include "synthesis/pcm_output.h"

#include <cstring>

namespace {

// Clips before narrowing: a sum of 1.0 arrives from round_pcm as 32768, one past the 16-bit range,
// and becomes 32767.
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
    // Byte stores need no alignment of pcm; -2 becomes 0xFFFE and is stored as FE, FF.
    uint8_t* p = reinterpret_cast<uint8_t*>(pcm) + 2 * static_cast<uintptr_t>(index);
    const uint16_t u = static_cast<uint16_t>(v);
    p[0] = static_cast<uint8_t>(u & 0xFF);
    p[1] = static_cast<uint8_t>(u >> 8);
}

}  // namespace

// drain_overflow must have run first in the decode call: it resets *samples_written and replaces a
// null overflow_write_pos, which the overflow branch would otherwise write through.
void emit_pcm(pcm_overflow* held, uint32_t* samples_written, int32_t channels, int32_t n,
              const int32_t pcm_block[2][3][32], int16_t* pcm, uint32_t capacity)
{
    const uint32_t cap = capacity / 2;
    int16_t* const overflow_end = held->overflow_buffer + overflow_buffer_samples;
    for (int32_t b = 0; b < n; ++b) {
        for (int32_t j = 0; j < 32; ++j) {
            for (int32_t ch = 0; ch < channels; ++ch) {
                const int16_t v = clip_pcm(pcm_block[ch][b][j]);
                // Once the buffer is full the count stays at cap, so later samples all go to the
                // overflow buffer and the order holds.
                if (*samples_written < cap) {
                    store_sample(pcm, *samples_written, v);
                    ++*samples_written;
                } else if (held->overflow_write_pos != overflow_end) {
                    *held->overflow_write_pos++ = v;
                    ++held->overflow_pending;
                }
                // Beyond the overflow buffer's end the sample is dropped; the
                // decode stage's order of work never gets there.
            }
        }
    }
}

void store_packed_pcm(pcm_overflow* held, uint32_t* samples_written, const int16_t* packed, uint32_t count,
                      int16_t* pcm, uint32_t capacity)
{
    const uint32_t cap = capacity / 2;
    const uint32_t written = *samples_written;
    // With cap 2304, 2300 written and count 192, room is 4 and 188 samples go on to the overflow
    // buffer. The copy takes room samples without checking count, so count must not be smaller.
    const uint32_t room = written < cap ? cap - written : 0;
    uint8_t* const dst = reinterpret_cast<uint8_t*>(pcm) + 2 * static_cast<uintptr_t>(written);
    std::memcpy(dst, packed, 2 * static_cast<size_t>(room));
    *samples_written = written + room;
    const uint32_t space =
        static_cast<uint32_t>(held->overflow_buffer + overflow_buffer_samples - held->overflow_write_pos);
    const uint32_t kept = count - room < space ? count - room : space;
    std::memcpy(held->overflow_write_pos, packed + room, 2 * static_cast<size_t>(kept));
    // Position and count move together, because drain_overflow finds the oldest sample by stepping
    // back from one by the other.
    held->overflow_write_pos += kept;
    held->overflow_pending += kept;
}

uint32_t drain_overflow(pcm_overflow* held, uint32_t* samples_written, int16_t* pcm, uint32_t capacity)
{
    const uint32_t cap = capacity / 2;
    *samples_written = 0;
    const uint32_t pending = held->overflow_pending;
    // This also covers the first call, where the position is still null and must be set before
    // anything is held back.
    if (pending == 0) {
        held->overflow_write_pos = held->overflow_buffer;
        return 0;
    }
    // The oldest held-back samples, as many as the buffer takes; counted in
    // locals, which the byte stores below cannot reach.
    const int16_t* src = held->overflow_write_pos - pending;
    const uint32_t n = pending < cap ? pending : cap;
    for (uint32_t i = 0; i < n; ++i)
        store_sample(pcm, i, src[i]);
    *samples_written = n;
    // With 2500 pending and cap 1000, 1500 stay where they are; the unmoved write position less
    // the new count then points at the next one due.
    held->overflow_pending = pending - n;
    if (pending == n) {
        // Emptied, so the whole overflow buffer is available again.
        held->overflow_write_pos = held->overflow_buffer;
        return 2 * n;
    }
    return 2 * cap;
}
