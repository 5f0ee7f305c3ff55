// The polyphase synthesis filter bank of one channel and one time slot.
#ifndef RO3DIZOREV_SYNTHESIS_H
#define RO3DIZOREV_SYNTHESIS_H

#include <cstdint>

#include "interface/audio_stream.h"

// 32 subband samples in, 32 PCM values out (rounded, not yet clipped).
// Channel 0 steps the shared history offset back by one slot; a channel-1
// step that follows in the same time slot uses the offset just set.
void synthesis_step(int32_t channel, const double* samples, audio_stream* decoder, int32_t* out);

// The first half of a step: on channel 0 moves the offset back by one slot,
// then stores the 32 values of `block` as the channel's newest slot.
// Returns the slot's position in the circle. Inline: the frame decoder
// pushes every slot of both channels.
inline int32_t push_synthesis_slot(int32_t channel, const double* block, audio_stream* decoder)
{
    audio_header* h = &decoder->audio_header;
    if (channel == 0)
        h->synthesis_offset = (h->synthesis_offset - 32) & 511;
    const int32_t off = h->synthesis_offset;
    double* circle = decoder->synthesis_history[channel];
    for (int32_t k = 0; k < 32; ++k)
        circle[off + k] = block[k];
    return off;
}

// The windowing of one step over a channel's circle of 16 DCT results,
// `offset` being where the newest slot begins.
void window_pcm(const double* history, int32_t offset, int32_t* out);

#endif
