// SPDX-License-Identifier: BSD-2-Clause
// AVX-512 requantisation and scaling: eight subbands per register. Compiled
// with AVX-512 (F, DQ, BW, VL) enabled and called only when the processor
// has it and the operating system saves its registers; it uses nothing but
// intrinsics and functions of its own.
#include "layers/requantize_kernels.h"

#if defined(__AVX512F__) && defined(__AVX512DQ__) && defined(__AVX512BW__) && defined(__AVX512VL__)

#include <immintrin.h>

namespace {

// The zero-masking form with every lane written: the plain form of this
// intrinsic in gcc 12 starts from an undefined register and trips its own
// -Wuninitialized. The compiler drops the all-ones mask.
inline __m512d to_doubles(__m256i x)
{
    return _mm512_maskz_cvtepi32_pd(static_cast<__mmask8>(0xFF), x);
}

// The lanes of the group of eight subbands from `sb` that lie below
// `active`, a multiple of four: all eight, or the first four. Lanes at and
// above it are neither loaded nor computed with, and come out 0.0.
inline __mmask8 active_lanes(int32_t sb, int32_t active)
{
    return active - sb >= 8 ? static_cast<__mmask8>(0xFF) : static_cast<__mmask8>(0x0F);
}

inline __m256i load_codes(__mmask8 lanes, const void* p)
{
    return _mm256_maskz_loadu_epi32(lanes, p);
}

void requantize_scale_l1_avx512(frame_work* fw, int32_t channels, int32_t granule)
{
    const requantize_plan* p = &fw->plan;
    const __m512d minus_one = _mm512_set1_pd(-1.0);
    for (int32_t ch = 0; ch < channels; ++ch) {
        double* out = fw->subband_samples[ch][granule];
        const int32_t active = p->active[ch];
        for (int32_t sb = 0; sb < 32; sb += 8) {
            // Groups of subbands with nothing allocated are all 0.0.
            if (sb >= active) {
                _mm512_storeu_pd(out + sb, _mm512_setzero_pd());
                continue;
            }
            const __mmask8 lanes = active_lanes(sb, active);
            const __m256i c = load_codes(lanes, fw->sample_code[ch][0] + sb);
            const __m256i h = load_codes(lanes, p->half[ch] + sb);
            // The fraction below the top bit, the sign term (-1.0 where the
            // top bit is 0, else 0.0) and the allocated subbands.
            const __m512d frac = to_doubles(_mm256_and_si256(c, _mm256_sub_epi32(h, _mm256_set1_epi32(1))));
            const __m512d sign = _mm512_maskz_mov_pd(_mm256_testn_epi32_mask(c, h), minus_one);
            const __mmask8 allocated = _mm256_test_epi32_mask(h, h);
            const __m512d inv_half = _mm512_maskz_loadu_pd(lanes, p->inv_half[ch] + sb);
            __m512d t = _mm512_mul_pd(frac, inv_half);
            t = _mm512_add_pd(t, sign);
            t = _mm512_add_pd(t, inv_half);
            t = _mm512_mul_pd(t, _mm512_maskz_loadu_pd(lanes, p->factor[ch] + sb));
            t = _mm512_maskz_div_pd(lanes, t, _mm512_maskz_loadu_pd(lanes, p->divisor[ch] + sb));
            t = _mm512_mul_pd(_mm512_maskz_loadu_pd(lanes, p->scale[ch][0] + sb), t);
            _mm512_storeu_pd(out + sb, _mm512_maskz_mov_pd(static_cast<__mmask8>(allocated & lanes), t));
        }
    }
}

void requantize_scale_l2_avx512(frame_work* fw, int32_t channels, int32_t granule)
{
    const requantize_plan* p = &fw->plan;
    const int32_t part = granule / 4;
    const __m512d minus_one = _mm512_set1_pd(-1.0);
    for (int32_t ch = 0; ch < channels; ++ch) {
        const int32_t active = p->active[ch];
        double* out[3];
        for (int32_t r = 0; r < 3; ++r)
            out[r] = fw->subband_samples[ch][3 * granule + r];
        // The constants of eight subbands serve the granule's three rows.
        for (int32_t sb = 0; sb < 32; sb += 8) {
            // Groups of subbands with nothing allocated are all 0.0.
            if (sb >= active) {
                for (int32_t r = 0; r < 3; ++r)
                    _mm512_storeu_pd(out[r] + sb, _mm512_setzero_pd());
                continue;
            }
            const __mmask8 lanes = active_lanes(sb, active);
            const __m256i h = load_codes(lanes, p->half[ch] + sb);
            const __m256i frac_mask = _mm256_sub_epi32(h, _mm256_set1_epi32(1));
            const __mmask8 kept = static_cast<__mmask8>(_mm256_test_epi32_mask(h, h) & lanes);
            const __m512d inv_half = _mm512_maskz_loadu_pd(lanes, p->inv_half[ch] + sb);
            const __m512d offset = _mm512_maskz_loadu_pd(lanes, p->offset[ch] + sb);
            const __m512d factor = _mm512_maskz_loadu_pd(lanes, p->factor[ch] + sb);
            const __m512d scale = _mm512_maskz_loadu_pd(lanes, p->scale[ch][part] + sb);
            for (int32_t r = 0; r < 3; ++r) {
                const __m256i c = load_codes(lanes, fw->sample_code[ch][r] + sb);
                const __m512d frac = to_doubles(_mm256_and_si256(c, frac_mask));
                const __m512d sign = _mm512_maskz_mov_pd(_mm256_testn_epi32_mask(c, h), minus_one);
                __m512d t = _mm512_mul_pd(frac, inv_half);
                t = _mm512_add_pd(t, sign);
                t = _mm512_add_pd(t, offset);
                t = _mm512_mul_pd(t, factor);
                t = _mm512_mul_pd(scale, t);
                _mm512_storeu_pd(out[r] + sb, _mm512_maskz_mov_pd(kept, t));
            }
        }
    }
}

}  // namespace

const requantize_kernels requantize_kernels_avx512 = {requantize_scale_l1_avx512, requantize_scale_l2_avx512};

#else

const requantize_kernels requantize_kernels_avx512 = {nullptr, nullptr};

#endif
