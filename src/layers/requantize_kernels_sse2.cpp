// SPDX-License-Identifier: BSD-2-Clause
// SSE2 requantisation and scaling: two subbands per register, the codes of
// four subbands per integer register.
#include "layers/requantize_kernels.h"

#if defined(__SSE2__)

#include <emmintrin.h>

#if defined(__i386__)
#define KERNEL_ENTRY __attribute__((force_align_arg_pointer))
#else
#define KERNEL_ENTRY
#endif

namespace {

// What every code of four subbands shares in both layers: the fraction
// below the top bit, as doubles, the sign term (-1.0 where the top bit is 0,
// else 0.0) and the mask of the unallocated subbands.
struct code_terms {
    __m128d frac[2];
    __m128d sign[2];
    __m128d unallocated[2];
};

inline code_terms split_codes(const uint32_t* codes, const int32_t* half)
{
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes));
    const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(half));
    const __m128i one = _mm_set1_epi32(1);
    const __m128i frac = _mm_and_si128(c, _mm_sub_epi32(h, one));
    const __m128i negative = _mm_cmpeq_epi32(_mm_and_si128(c, h), _mm_setzero_si128());
    const __m128i unallocated = _mm_cmpeq_epi32(h, _mm_setzero_si128());
    code_terms t;
    t.frac[0] = _mm_cvtepi32_pd(frac);
    t.frac[1] = _mm_cvtepi32_pd(_mm_srli_si128(frac, 8));
    t.sign[0] = _mm_cvtepi32_pd(negative);
    t.sign[1] = _mm_cvtepi32_pd(_mm_srli_si128(negative, 8));
    t.unallocated[0] = _mm_castsi128_pd(_mm_unpacklo_epi32(unallocated, unallocated));
    t.unallocated[1] = _mm_castsi128_pd(_mm_unpackhi_epi32(unallocated, unallocated));
    return t;
}

// Layer I: t = frac / h + s + 1 / h, times 2^nb, divided by 2^nb - 1, then
// times the scalefactor; 0.0 where nothing is allocated.
KERNEL_ENTRY void requantize_scale_l1_sse2(frame_work* fw, int32_t channels, int32_t granule)
{
    const requantize_plan* p = &fw->plan;
    for (int32_t ch = 0; ch < channels; ++ch) {
        double* out = fw->subband_samples[ch][granule];
        const int32_t active = p->active[ch];
        for (int32_t sb = 0; sb < 32; sb += 4) {
            // Groups of four subbands with nothing allocated are all 0.0.
            if (sb >= active) {
                _mm_storeu_pd(out + sb, _mm_setzero_pd());
                _mm_storeu_pd(out + sb + 2, _mm_setzero_pd());
                continue;
            }
            const code_terms c = split_codes(fw->sample_code[ch][0] + sb, p->half[ch] + sb);
            for (int32_t j = 0; j < 2; ++j) {
                const int32_t s = sb + 2 * j;
                const __m128d inv_half = _mm_loadu_pd(p->inv_half[ch] + s);
                __m128d t = _mm_mul_pd(c.frac[j], inv_half);
                t = _mm_add_pd(t, c.sign[j]);
                t = _mm_add_pd(t, inv_half);
                t = _mm_mul_pd(t, _mm_loadu_pd(p->factor[ch] + s));
                t = _mm_div_pd(t, _mm_loadu_pd(p->divisor[ch] + s));
                t = _mm_mul_pd(_mm_loadu_pd(p->scale[ch][0] + s), t);
                _mm_storeu_pd(out + s, _mm_andnot_pd(c.unallocated[j], t));
            }
        }
    }
}

// Layer II: t = frac / h + s + D, times C, then times the scalefactor of the
// granule's part; 0.0 where nothing is allocated or above the limit.
KERNEL_ENTRY void requantize_scale_l2_sse2(frame_work* fw, int32_t channels, int32_t granule)
{
    const requantize_plan* p = &fw->plan;
    const int32_t part = granule / 4;
    for (int32_t ch = 0; ch < channels; ++ch) {
        const int32_t active = p->active[ch];
        for (int32_t r = 0; r < 3; ++r) {
            double* out = fw->subband_samples[ch][3 * granule + r];
            for (int32_t sb = 0; sb < 32; sb += 4) {
                // Groups of four subbands with nothing allocated are all 0.0.
                if (sb >= active) {
                    _mm_storeu_pd(out + sb, _mm_setzero_pd());
                    _mm_storeu_pd(out + sb + 2, _mm_setzero_pd());
                    continue;
                }
                const code_terms c = split_codes(fw->sample_code[ch][r] + sb, p->half[ch] + sb);
                for (int32_t j = 0; j < 2; ++j) {
                    const int32_t s = sb + 2 * j;
                    __m128d t = _mm_mul_pd(c.frac[j], _mm_loadu_pd(p->inv_half[ch] + s));
                    t = _mm_add_pd(t, c.sign[j]);
                    t = _mm_add_pd(t, _mm_loadu_pd(p->offset[ch] + s));
                    t = _mm_mul_pd(t, _mm_loadu_pd(p->factor[ch] + s));
                    t = _mm_mul_pd(_mm_loadu_pd(p->scale[ch][part] + s), t);
                    _mm_storeu_pd(out + s, _mm_andnot_pd(c.unallocated[j], t));
                }
            }
        }
    }
}

}  // namespace

const requantize_kernels requantize_kernels_sse2 = {requantize_scale_l1_sse2, requantize_scale_l2_sse2};

#else

const requantize_kernels requantize_kernels_sse2 = {nullptr, nullptr};

#endif
