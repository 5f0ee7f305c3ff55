// SPDX-License-Identifier: BSD-2-Clause
// The hot kernels of synthesis and emission, one table per code path. Every
// variant gives exactly the results of the plain one, bit for bit: each value
// is formed by the same operations in the same order, with separate
// multiplications and additions; only the number of values computed at once
// differs. Every table fills every slot; where a path has no faster way of
// its own for a slot, the slot is composed of the path's other kernels.
#ifndef RO3DIZOREV_SYNTHESIS_KERNELS_H
#define RO3DIZOREV_SYNTHESIS_KERNELS_H

#include <cstdint>

#include "synthesis/pcm_output.h"

struct synthesis_kernels {
    // Transforms `count` consecutive blocks of 32 doubles in place, each as
    // dct32 does.
    void (*dct32_blocks)(double* blocks, int32_t count);
    // The windowing and rounding of one step, as window_pcm.
    void (*window_pcm)(const double* history, int32_t offset, int32_t* out);
    // The same for both channels of a time slot, which share the offset.
    void (*window_pcm_pair)(const double* history0, const double* history1, int32_t offset, int32_t* out0,
                            int32_t* out1);
    // Clipping, interleaving and storing of a group of steps, as emit_pcm.
    void (*emit_pcm)(pcm_overflow* held, uint32_t* samples_written, int32_t channels, int32_t n,
                     const int32_t pcm_block[2][3][32], int16_t* pcm, uint32_t capacity);
    // The 32 values of `block` stored at `offset` in `history`, the offset
    // already moved, then the windowing of that step as window_pcm; and the
    // same for both channels of a time slot.
    void (*store_window_pcm)(const double* block, double* history, int32_t offset, int32_t* out);
    void (*store_window_pcm_pair)(const double* block0, const double* block1, double* history0, double* history1,
                                  int32_t offset, int32_t* out0, int32_t* out1);
    // The three steps of a granule of one channel, as three calls of
    // store_window_pcm. `blocks` holds the three consecutive slots, `out`
    // gets their three rows of output, and `offset` is the first step's,
    // already moved; the second and third steps' slots go 32 and 64 below
    // it around the circle, and the caller moves the offset on by those two.
    void (*store_window_pcm_granule)(const double* blocks, double* history, int32_t offset, int32_t* out);
};

// The plain code: dct32, window_pcm and emit_pcm themselves, and each step's
// slot stored before its window.
extern const synthesis_kernels synthesis_kernels_scalar;

// Vector variants. A table that was not built for this target (SSE2 needs
// x86, AVX2 and AVX-512 x86-64) is null in every slot.
extern const synthesis_kernels synthesis_kernels_sse2;
extern const synthesis_kernels synthesis_kernels_avx2;
extern const synthesis_kernels synthesis_kernels_avx512;

// The SSE2 emission, which the AVX2 table uses as well; built where SSE2 is.
void emit_pcm_sse2(pcm_overflow* held, uint32_t* samples_written, int32_t channels, int32_t n,
                   const int32_t pcm_block[2][3][32], int16_t* pcm, uint32_t capacity);

#endif
