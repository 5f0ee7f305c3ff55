// SPDX-License-Identifier: BSD-2-Clause
#include "synthesis/synthesis_kernels.h"

#include "synthesis/dct32.h"
#include "synthesis/pcm_output.h"
#include "synthesis/synthesis.h"

namespace {

// Blocks lie back to back, 32 values each, and are transformed in place.
void dct32_blocks_scalar(double* blocks, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        dct32(32, blocks + 32 * i);
}

// Windows only: both newest slots must already be stored at offset.
void window_pcm_pair_scalar(const double* history0, const double* history1, int32_t offset, int32_t* out0,
                            int32_t* out1)
{
    window_pcm(history0, offset, out0);
    window_pcm(history1, offset, out1);
}

// The slot goes in first, as the window reads it as the newest of the sixteen.
void store_window_pcm_scalar(const double* block, double* history, int32_t offset, int32_t* out)
{
    store_synthesis_slot(block, history, offset);
    window_pcm(history, offset, out);
}

void store_window_pcm_pair_scalar(const double* block0, const double* block1, double* history0, double* history1,
                                  int32_t offset, int32_t* out0, int32_t* out1)
{
    store_synthesis_slot(block0, history0, offset);
    store_synthesis_slot(block1, history1, offset);
    window_pcm(history0, offset, out0);
    window_pcm(history1, offset, out1);
}

// Steps go down the circle and wrap: offset 0 gives slots at 0, 480 and 448. Each step must window
// before the next stores, since the next slot replaces the oldest one, which this window still
// reads.
void store_window_pcm_granule_scalar(const double* blocks, double* history, int32_t offset, int32_t* out)
{
    for (int32_t r = 0; r < 3; ++r)
        store_window_pcm_scalar(blocks + 32 * r, history, (offset - 32 * r) & 511, out + 32 * r);
}

}  // namespace

// The entries are positional and must follow the member order of synthesis_kernels.
const synthesis_kernels synthesis_kernels_scalar = {
    dct32_blocks_scalar,     window_pcm,
    window_pcm_pair_scalar,  emit_pcm,
    store_window_pcm_scalar, store_window_pcm_pair_scalar,
    store_window_pcm_granule_scalar,
};
