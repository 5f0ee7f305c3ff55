// SPDX-License-Identifier: BSD-2-Clause
// The polyphase synthesis filter bank: the time slots of a frame through
// each channel's history to PCM, emitted into the caller's buffer.
#ifndef RO3DIZOREV_SYNTHESIS_H
#define RO3DIZOREV_SYNTHESIS_H

#include <cstdint>
#include <cstring>

#include "synthesis/pcm_output.h"
#include "synthesis/synthesis_kernels.h"

// A synthesis step of one channel and one time slot takes 32 subband samples
// to 32 PCM values (rounded, not yet clipped) through the channel's history:
// a circle of 16 slots of 32 DCT results in the first 512 of its 1024
// values; decoding neither reads nor writes the other 512. Both channels
// share one offset, where the newest slot begins (the header record's
// synthesis_offset, a multiple of 32 from 0 to 480): each time slot steps it
// back by one slot, around the circle, before its channels' slots are
// stored there.

// Synthesises a frame of `granules` granules of three time slots (4 for
// Layer I, 12 for Layer II) of `channels` channels (1 or 2), emitting each
// granule's PCM through kernels->emit_pcm (held, samples_written, pcm and
// capacity are its arguments). The DCTs are taken in place on
// subband_samples; pcm_block is the granule's output on its way to
// emission.
//
// The DCTs of the frame's time slots do not depend on each other, so they
// are all taken first, several at a time; each step then only stores its
// slot and windows. Within a time slot channel 0's step and channel 1's
// share the offset, and each window reads its own channel's circle only, so
// both slots go in with one call.
//
// Inline, so that the kernels run one call below the frame pipeline, next
// to the frame's working storage on its stack, as they did when this loop
// was part of it: called from a frame of its own, the AVX-512 path decoded
// two-channel Layer I some 2 % slower. Forced, since clang would keep a
// copy of its own and call it.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline void synthesise_frame(const synthesis_kernels* kernels, double subband_samples[2][36][32], int32_t channels,
                             int32_t granules, double history[2][1024], int32_t* offset, int32_t pcm_block[2][3][32],
                             pcm_overflow* held, uint32_t* samples_written, int16_t* pcm, uint32_t capacity)
{
    // A Layer II frame fills each channel's 36 slots, so the two channels'
    // blocks lie one after the other and go in one call, in groups that
    // then also span the channel boundary.
    if (granules == 12)
        kernels->dct32_blocks(subband_samples[0][0], 36 * channels);
    else
        for (int32_t ch = 0; ch < channels; ++ch)
            kernels->dct32_blocks(subband_samples[ch][0], 3 * granules);
    for (int32_t g = 0; g < granules; ++g) {
        if (channels == 1) {
            // The granule's three steps in one call: it is given the first
            // step's offset and stores the other two slots below it.
            *offset = (*offset - 32) & 511;
            kernels->store_window_pcm_granule(subband_samples[0][3 * g], history[0], *offset, pcm_block[0][0]);
            *offset = (*offset - 64) & 511;
        } else if (channels == 2) {
            // Unrolled: each step's addresses are then constants from the
            // granule's, and the loop's own counting goes.
#pragma GCC unroll 3
            for (int32_t r = 0; r < 3; ++r) {
                const int32_t slot = 3 * g + r;
                *offset = (*offset - 32) & 511;
                kernels->store_window_pcm_pair(subband_samples[0][slot], subband_samples[1][slot], history[0],
                                               history[1], *offset, pcm_block[0][r], pcm_block[1][r]);
            }
        }
        kernels->emit_pcm(held, samples_written, channels, 3, pcm_block, pcm, capacity);
    }
}

// The first half of a step: the 32 values of `block` stored as the slot
// that begins at `offset` in a channel's circle, the offset already moved
// for the time slot (offset + 31 never passes 511). A memcpy, since the
// block never overlaps the circle: the compiler then needs no test of
// overlap before its vector moves.
inline void store_synthesis_slot(const double* block, double* history, int32_t offset)
{
    std::memcpy(history + offset, block, 32 * sizeof(double));
}

// The windowing of one step over a channel's circle of 16 DCT results,
// `offset` being where the newest slot begins.
void window_pcm(const double* history, int32_t offset, int32_t* out);

#endif
