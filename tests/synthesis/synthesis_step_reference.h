// SPDX-License-Identifier: BSD-2-Clause
// One whole synthesis step, written the plain way: the offset moved and
// the slot stored, its DCT taken in place, then the window. The reference
// the synthesis and kernel tests check the history, the offset and the
// rounding against.
#ifndef RO3DIZOREV_TESTS_SYNTHESIS_STEP_REFERENCE_H
#define RO3DIZOREV_TESTS_SYNTHESIS_STEP_REFERENCE_H

#include <cstdint>

#include "interface/audio_stream.h"
#include "synthesis/dct32.h"
#include "synthesis/synthesis.h"

// The first half of a step: on channel 0 moves *offset back by one slot,
// around the circle, then stores the 32 values of `block` as the newest
// slot of the channel's circle. Returns the slot's position.
inline int32_t push_synthesis_slot(int32_t channel, const double* block, double* circle, int32_t* offset)
{
    if (channel == 0)
        *offset = (*offset - 32) & 511;
    const int32_t off = *offset;
    for (int32_t k = 0; k < 32; ++k)
        circle[off + k] = block[k];
    return off;
}

// 32 subband samples of `channel` in, 32 PCM values out (rounded, not yet
// clipped), through the decoder's history and synthesis offset.
inline void synthesis_step(int32_t channel, const double* samples, audio_stream* decoder, int32_t* out)
{
    double* circle = decoder->synthesis_history[channel];
    const int32_t off = push_synthesis_slot(channel, samples, circle, &decoder->audio_header.synthesis_offset);
    dct32(32, circle + off);
    window_pcm(circle, off, out);
}

#endif
