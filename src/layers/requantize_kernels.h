// Requantisation and scaling of one granule, one table per code path. Every
// variant stores exactly what requantize_l1 and scale_l1 (or requantize_l2
// and scale_l2) store, bit for bit; the vector ones work from the frame's
// requantize_plan.
#ifndef RO3DIZOREV_REQUANTIZE_KERNELS_H
#define RO3DIZOREV_REQUANTIZE_KERNELS_H

#include <cstdint>

#include "layers/frame_work.h"

struct audio_stream;

struct requantize_kernels {
    void (*requantize_scale_l1)(audio_stream* decoder, frame_work* fw, int32_t granule);
    void (*requantize_scale_l2)(audio_stream* decoder, frame_work* fw, int32_t granule);
};

// The plain code: requantize_lN followed by scale_lN.
extern const requantize_kernels requantize_kernels_scalar;

// Vector variants; null entries where the target lacks the instruction set.
extern const requantize_kernels requantize_kernels_sse2;
extern const requantize_kernels requantize_kernels_avx2;

// Fill fw->plan from the allocation and scalefactor indices of a frame
// whose side information has been read.
void plan_requantize_l1(const audio_stream* decoder, frame_work* fw);
void plan_requantize_l2(const audio_stream* decoder, frame_work* fw);

#endif
