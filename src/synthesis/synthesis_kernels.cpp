/*
 * Adapts the one-block transform and one-channel windowing to the kernel table's signatures by
 * plain repetition.
 */
#include "synthesis/synthesis_kernels.h"

#include "synthesis/dct32.h"
#include "synthesis/pcm_output.h"
#include "synthesis/synthesis.h"

namespace {

void dct32_blocks_scalar(double* blocks, int32_t count)
{
    // Block 2 starts at blocks + 64; a count of zero or less leaves the data untouched.
    for (int32_t i = 0; i < count; ++i)
        dct32(32, blocks + 32 * i);
}

void window_pcm_pair_scalar(const double* history0, const double* history1, int32_t offset, int32_t* out0,
                            int32_t* out1)
{
    // The offset is passed by value, so both channels window from the same slot.
    window_pcm(history0, offset, out0);
    window_pcm(history1, offset, out1);
}

}  // namespace

// With the three store-and-window entries null, slots must already be stored when window_pcm runs.
const synthesis_kernels synthesis_kernels_scalar = {dct32_blocks_scalar, window_pcm, window_pcm_pair_scalar, emit_pcm,
                                                    nullptr, nullptr, nullptr};
