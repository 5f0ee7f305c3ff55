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
// values; decoding neither reads nor writes the other 512. Both channels share
// one offset, where the newest slot begins (the header record's
// synthesis_offset, a multiple of 32 from 0 to 480): each time slot steps it
// back by one slot, around the circle, before its channels' slots are
// stored there.

// Synthesises a frame of `granules` granules of three time slots (4 for
// Layer I, 12 for Layer II) of `channels` channels (1 or 2), emitting each
// granule's PCM through kernels->emit_pcm (held, samples_written, pcm and
// capacity are its arguments). The DCTs are taken in place on
// subband_samples; pcm_block is the granule's output on its way to
// emission.
void synthesise_frame(const synthesis_kernels* kernels, double subband_samples[2][36][32], int32_t channels,
                      int32_t granules, double history[2][1024], int32_t* offset, int32_t pcm_block[2][3][32],
                      pcm_overflow* held, uint32_t* samples_written, int16_t* pcm, uint32_t capacity);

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
