// SPDX-License-Identifier: BSD-2-Clause
// Requantisation and scaling of one granule, one table per code path. Every
// variant stores exactly what requantize_l1 and scale_l1 (or requantize_l2
// and scale_l2) store, bit for bit; the vector ones work from the frame's
// requantize_plan.
#ifndef RO3DIZOREV_REQUANTIZE_KERNELS_H
#define RO3DIZOREV_REQUANTIZE_KERNELS_H

#include <cstdint>

#include "layers/frame_work.h"

// Each takes one granule of channels 0 .. channels - 1: the codes and side
// information of fw in, fw->subband_samples out.
struct requantize_kernels {
    void (*requantize_scale_l1)(frame_work* fw, int32_t channels, int32_t granule);
    void (*requantize_scale_l2)(frame_work* fw, int32_t channels, int32_t granule);
};

// The plain code: requantize_lN followed by scale_lN.
extern const requantize_kernels requantize_kernels_scalar;

// Vector variants; null entries where the target lacks the instruction set.
extern const requantize_kernels requantize_kernels_sse2;
extern const requantize_kernels requantize_kernels_avx2;
extern const requantize_kernels requantize_kernels_avx512;

// Fill fw->plan from the allocation and scalefactor indices of a frame
// whose side information has been read; the Layer II one also stores the
// frame's table and subband limit in fw.
void plan_requantize_l1(frame_work* fw, int32_t channels);
void plan_requantize_l2(frame_work* fw, int32_t channels, const alloc_row* table, int32_t sblimit);

#endif
