// One whole synthesis step, as the frame pipeline takes it in parts (the
// frame's DCTs first, then each slot stored and windowed): the reference the
// synthesis tests check the history, the offset and the rounding against.
#ifndef RO3DIZOREV_TESTS_SYNTHESIS_STEP_REFERENCE_H
#define RO3DIZOREV_TESTS_SYNTHESIS_STEP_REFERENCE_H

#include <cstdint>

#include "interface/audio_stream.h"
#include "synthesis/dct32.h"
#include "synthesis/synthesis.h"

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
