// SPDX-License-Identifier: BSD-2-Clause
// AVX2 requantisation and scaling: four subbands per register. Compiled with
// AVX2 enabled and called only when the processor has it; it uses nothing
// but intrinsics and functions of its own.
#include "layers/requantize_kernels.h"

#if defined(__AVX2__)

#include <immintrin.h>

namespace {

// The fraction below the top bit, the sign term (-1.0 where the top bit is
// 0, else 0.0) and the mask of the unallocated subbands, for four codes.
struct code_terms {
    __m256d frac;
    __m256d sign;
    __m256d unallocated;
};

inline code_terms split_codes(const uint32_t* codes, const int32_t* half)
{
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes));
    const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(half));
    const __m128i frac = _mm_and_si128(c, _mm_sub_epi32(h, _mm_set1_epi32(1)));
    const __m128i negative = _mm_cmpeq_epi32(_mm_and_si128(c, h), _mm_setzero_si128());
    const __m128i unallocated = _mm_cmpeq_epi32(h, _mm_setzero_si128());
    code_terms t;
    t.frac = _mm256_cvtepi32_pd(frac);
    t.sign = _mm256_cvtepi32_pd(negative);
    t.unallocated = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(unallocated));
    return t;
}

void requantize_scale_l1_avx2(frame_work* fw, int32_t channels, int32_t granule)
{
    const requantize_plan* p = &fw->plan;
    for (int32_t ch = 0; ch < channels; ++ch) {
        double* out = fw->subband_samples[ch][granule];
        const int32_t active = p->active[ch];
        for (int32_t sb = 0; sb < 32; sb += 4) {
            // Groups of four subbands with nothing allocated are all 0.0.
            if (sb >= active) {
                _mm256_storeu_pd(out + sb, _mm256_setzero_pd());
                continue;
            }
            const code_terms c = split_codes(fw->sample_code[ch][0] + sb, p->half[ch] + sb);
            const __m256d inv_half = _mm256_loadu_pd(p->inv_half[ch] + sb);
            __m256d t = _mm256_mul_pd(c.frac, inv_half);
            t = _mm256_add_pd(t, c.sign);
            t = _mm256_add_pd(t, inv_half);
            t = _mm256_mul_pd(t, _mm256_loadu_pd(p->factor[ch] + sb));
            t = _mm256_div_pd(t, _mm256_loadu_pd(p->divisor[ch] + sb));
            t = _mm256_mul_pd(_mm256_loadu_pd(p->scale[ch][0] + sb), t);
            _mm256_storeu_pd(out + sb, _mm256_andnot_pd(c.unallocated, t));
        }
    }
}

void requantize_scale_l2_avx2(frame_work* fw, int32_t channels, int32_t granule)
{
    const requantize_plan* p = &fw->plan;
    const int32_t part = granule / 4;
    for (int32_t ch = 0; ch < channels; ++ch) {
        const int32_t active = p->active[ch];
        double* out[3];
        for (int32_t r = 0; r < 3; ++r)
            out[r] = fw->subband_samples[ch][3 * granule + r];
        // The constants of four subbands serve the granule's three rows.
        for (int32_t sb = 0; sb < 32; sb += 4) {
            // Groups of four subbands with nothing allocated are all 0.0.
            if (sb >= active) {
                for (int32_t r = 0; r < 3; ++r)
                    _mm256_storeu_pd(out[r] + sb, _mm256_setzero_pd());
                continue;
            }
            const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p->half[ch] + sb));
            const __m128i frac_mask = _mm_sub_epi32(h, _mm_set1_epi32(1));
            const __m256d unallocated =
                _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm_cmpeq_epi32(h, _mm_setzero_si128())));
            const __m256d inv_half = _mm256_loadu_pd(p->inv_half[ch] + sb);
            const __m256d offset = _mm256_loadu_pd(p->offset[ch] + sb);
            const __m256d factor = _mm256_loadu_pd(p->factor[ch] + sb);
            const __m256d scale = _mm256_loadu_pd(p->scale[ch][part] + sb);
            for (int32_t r = 0; r < 3; ++r) {
                const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fw->sample_code[ch][r] + sb));
                const __m256d frac = _mm256_cvtepi32_pd(_mm_and_si128(c, frac_mask));
                const __m256d sign = _mm256_cvtepi32_pd(_mm_cmpeq_epi32(_mm_and_si128(c, h), _mm_setzero_si128()));
                __m256d t = _mm256_mul_pd(frac, inv_half);
                t = _mm256_add_pd(t, sign);
                t = _mm256_add_pd(t, offset);
                t = _mm256_mul_pd(t, factor);
                t = _mm256_mul_pd(scale, t);
                _mm256_storeu_pd(out[r] + sb, _mm256_andnot_pd(unallocated, t));
            }
        }
    }
}

}  // namespace

const requantize_kernels requantize_kernels_avx2 = {requantize_scale_l1_avx2, requantize_scale_l2_avx2};

#else

const requantize_kernels requantize_kernels_avx2 = {nullptr, nullptr};

#endif
