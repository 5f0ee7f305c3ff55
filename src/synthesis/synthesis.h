// The polyphase synthesis filter bank of one channel and one time slot.
#ifndef RO3DIZOREV_SYNTHESIS_H
#define RO3DIZOREV_SYNTHESIS_H

#include <cstdint>

// A synthesis step of one channel and one time slot takes 32 subband samples
// to 32 PCM values (rounded, not yet clipped) through the channel's history:
// a circle of 16 slots of 32 DCT results in the first 512 of its values.
// Both channels share one offset, where the newest slot begins (the header
// record's synthesis_offset): channel 0 steps it back by one slot, and a
// channel-1 step that follows in the same time slot uses the offset just
// set.

// The first half of a step: on channel 0 moves *offset back by one slot,
// then stores the 32 values of `block` as the newest slot of the channel's
// circle. Returns the slot's position. The frame's DCTs are taken in place
// on the stored slots before the windows.
inline int32_t push_synthesis_slot(int32_t channel, const double* block, double* circle, int32_t* offset)
{
    if (channel == 0)
        *offset = (*offset - 32) & 511;
    const int32_t off = *offset;
    for (int32_t k = 0; k < 32; ++k)
        circle[off + k] = block[k];
    return off;
}

// The windowing of one step over a channel's circle of 16 DCT results,
// `offset` being where the newest slot begins.
void window_pcm(const double* history, int32_t offset, int32_t* out);

#endif
