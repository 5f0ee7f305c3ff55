// SPDX-License-Identifier: BSD-2-Clause
// Clipped, interleaved 16-bit PCM into the caller's buffer, with an overflow
// buffer for what does not fit.
#ifndef RO3DIZOREV_PCM_OUTPUT_H
#define RO3DIZOREV_PCM_OUTPUT_H

#include <cstdint>

enum : uint32_t {
    overflow_buffer_samples = 9216,  // four frames' worth of two-channel Layer II PCM
};

// PCM held back when the caller's buffer was full, oldest first.
struct pcm_overflow {
    int16_t overflow_buffer[overflow_buffer_samples];
    int16_t* overflow_write_pos;  // after the newest held sample; null until the first drain
    uint32_t overflow_pending;    // held samples not yet delivered: the ones before overflow_write_pos
};

// Emits the first n rows of each of `channels` channels of pcm_block,
// interleaved. Samples go to the caller's buffer while it has room
// (capacity in bytes, used as whole samples; *samples_written counts the
// samples stored there during this decode call) and to the overflow buffer
// after that.
void emit_pcm(pcm_overflow* held, uint32_t* samples_written, int32_t channels, int32_t n,
              const int32_t pcm_block[2][3][32], int16_t* pcm, uint32_t capacity);

// Stores `count` samples that a vector emission has clipped, interleaved and
// packed aside as little-endian bytes (`count` is more than the caller's
// buffer still takes): what fits to the buffer, the rest to the overflow
// buffer while it has room, as emit_pcm splits a group.
void store_packed_pcm(pcm_overflow* held, uint32_t* samples_written, const int16_t* packed, uint32_t count,
                      int16_t* pcm, uint32_t capacity);

// Starts a decode call: sets *samples_written to the held-back samples it
// hands out, oldest first. Returns the bytes stored; a result of twice the
// whole samples the capacity holds means the buffer is full, anything less
// that nothing is held back any more.
uint32_t drain_overflow(pcm_overflow* held, uint32_t* samples_written, int16_t* pcm, uint32_t capacity);

#endif
