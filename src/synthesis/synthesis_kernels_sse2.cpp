// SPDX-License-Identifier: BSD-2-Clause
// SSE2 variants of the synthesis and emission kernels: two doubles per
// register, four 32-bit or eight 16-bit integers.
#include "synthesis/synthesis_kernels.h"

#if defined(__SSE2__)

#include <emmintrin.h>
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include <cstring>

#include "synthesis/dct32.h"
#include "synthesis/dct32_lanes.h"
#include "synthesis/pcm_output.h"
#include "synthesis/synthesis.h"
#include "synthesis/synthesis_window.h"

// On 32-bit x86 a host may call with a stack aligned to 4 bytes only; the
// kernels realign it for their 16-byte spills.
#if defined(__i386__)
#define KERNEL_ENTRY __attribute__((force_align_arg_pointer))
#else
#define KERNEL_ENTRY
#endif

namespace {

struct lanes2 {
    __m128d v;
    lanes2() = default;
    explicit lanes2(double d) : v(_mm_set1_pd(d)) {}
    explicit lanes2(__m128d x) : v(x) {}
};

inline lanes2 operator+(lanes2 a, lanes2 b) { return lanes2(_mm_add_pd(a.v, b.v)); }
inline lanes2 operator-(lanes2 a, lanes2 b) { return lanes2(_mm_sub_pd(a.v, b.v)); }
inline lanes2 operator*(lanes2 a, lanes2 b) { return lanes2(_mm_mul_pd(a.v, b.v)); }

// Two blocks at once: element e of both blocks in one register, placed at
// the position the permutation of dct32 gives it.
KERNEL_ENTRY void dct32_pair(double* b0, double* b1)
{
    lanes2 x[32];
    for (int32_t e = 0; e < 32; e += 2) {
        const __m128d r0 = _mm_loadu_pd(b0 + e);
        const __m128d r1 = _mm_loadu_pd(b1 + e);
        x[reverse5[e]] = lanes2(_mm_unpacklo_pd(r0, r1));
        x[reverse5[e + 1]] = lanes2(_mm_unpackhi_pd(r0, r1));
    }
    dct32_lanes(x);
    for (int32_t e = 0; e < 32; e += 2) {
        _mm_storeu_pd(b0 + e, _mm_unpacklo_pd(x[e].v, x[e + 1].v));
        _mm_storeu_pd(b1 + e, _mm_unpackhi_pd(x[e].v, x[e + 1].v));
    }
}

void dct32_blocks_sse2(double* blocks, int32_t count)
{
    int32_t i = 0;
    for (; i + 2 <= count; i += 2)
        dct32_pair(blocks + 32 * i, blocks + 32 * (i + 1));
    if (i < count)
        dct32(32, blocks + 32 * i);
}

// floor(x) as a 32-bit integer in both lanes, exactly as converting the
// double floor(x) does on x86: 0x80000000 whenever floor(x) lies outside
// the 32-bit range.
#if defined(__wasm_simd128__)
// In WebAssembly, where emscripten's _mm_cvttpd_epi32 is a scalar loop over
// the lanes: the floor, its saturating conversion, and 0x80000000 in the
// lanes whose floor is 2^31 or more or NaN (those below -2^31 saturate to it).
inline __m128i floor_to_int32(__m128d x)
{
    const v128_t f = wasm_f64x2_floor(x);
    const v128_t t = wasm_i32x4_trunc_sat_f64x2_zero(f);
    const v128_t below = wasm_f64x2_lt(f, wasm_f64x2_splat(2147483648.0));
    const v128_t below32 = wasm_i32x4_shuffle(below, wasm_i32x4_splat(-1), 0, 2, 4, 4);
    return wasm_v128_bitselect(t, wasm_i32x4_splat(INT32_MIN), below32);
}
#else
// Truncation, less one where it went up; a truncation that already gave
// 0x80000000 stays, since one below it is out of range.
inline __m128i floor_to_int32(__m128d x)
{
    const __m128i t = _mm_cvttpd_epi32(x);
    const __m128d above = _mm_cmpgt_pd(_mm_cvtepi32_pd(t), x);
    const __m128i above32 = _mm_shuffle_epi32(_mm_castpd_si128(above), _MM_SHUFFLE(3, 3, 2, 0));
    const __m128i at_min = _mm_cmpeq_epi32(t, _mm_set1_epi32(INT32_MIN));
    return _mm_add_epi32(t, _mm_andnot_si128(at_min, above32));
}
#endif

inline __m128i round_pcm2(__m128d sum)
{
    return floor_to_int32(_mm_add_pd(_mm_mul_pd(sum, _mm_set1_pd(32768.0)), _mm_set1_pd(0.5)));
}

inline int32_t round_pcm1(double sum)
{
    return _mm_cvtsi128_si32(round_pcm2(_mm_set1_pd(sum)));
}

// Eight values of one row, clipped to 16 bits: the saturation of the packing
// is the clipping of emission.
inline __m128i clip8(const int32_t* row)
{
    return _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4)));
}

inline __m128d reversed(__m128d x)
{
    return _mm_shuffle_pd(x, x, 1);
}

// Outputs 0..15 and 17..32 two at a time, 16 alone; output 32 does not
// exist and its lane is dropped (its terms read inside the circle, and its
// last coefficient, beyond the window, is not loaded). Every sum runs over
// k = 0..7 in the order of window_pcm.
//
// Outputs 2v, 2v+1 and 31-2v, 32-2v read the same slot values, the first
// in ascending and the second in descending order, so one pass over the
// slots forms both; with C channels (which share the offset) every window
// coefficient is loaded once for all of them.
template <int32_t C>
inline void window_pass(const double* const* H, int32_t off, int32_t v, int32_t* const* out)
{
    const int32_t i = 2 * v;       // first of the ascending outputs
    const int32_t j = 31 - 2 * v;  // first of the descending ones
    __m128d low[C];
    __m128d high[C];
    double sum16[C];
    for (int32_t c = 0; c < C; ++c) {
        low[c] = _mm_setzero_pd();
        high[c] = _mm_setzero_pd();
        sum16[c] = 0.0;
    }
    for (int32_t k = 0; k < 8; ++k) {
        const double* d = synthesis_window + 64 * k;
        const __m128d d_low1 = _mm_loadu_pd(d + i);
        const __m128d d_low2 = _mm_loadu_pd(d + 32 + i);
        const __m128d d_high1 = _mm_loadu_pd(d + j);
        const __m128d d_high2 = v == 0 ? _mm_load_sd(d + 32 + j) : _mm_loadu_pd(d + 32 + j);
        for (int32_t c = 0; c < C; ++c) {
            const double* ye = H[c] + ((off + 64 * k) & 511);       // slot 2k
            const double* yo = H[c] + ((off + 32 + 64 * k) & 511);  // slot 2k + 1
            const __m128d a = _mm_loadu_pd(ye + 16 + i);            // Y(2k)[16 + i ..]
            const __m128d b = _mm_loadu_pd(yo + 15 - i);            // Y(2k + 1)[15 - i ..]
            low[c] = _mm_add_pd(low[c], _mm_mul_pd(a, d_low1));
            low[c] = _mm_sub_pd(low[c], _mm_mul_pd(reversed(b), d_low2));
            high[c] = _mm_sub_pd(high[c], _mm_mul_pd(reversed(a), d_high1));
            high[c] = _mm_sub_pd(high[c], _mm_mul_pd(b, d_high2));
            if (v == 0)
                sum16[c] = sum16[c] - yo[0] * d[48];
        }
    }
    for (int32_t c = 0; c < C; ++c) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out[c] + i), round_pcm2(low[c]));
        if (v == 0) {
            out[c][31] = _mm_cvtsi128_si32(round_pcm2(high[c]));
            out[c][16] = round_pcm1(sum16[c]);
        } else {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out[c] + j), round_pcm2(high[c]));
        }
    }
}

template <int32_t C>
inline void window_channels(const double* const* H, int32_t off, int32_t* const* out)
{
    for (int32_t v = 0; v < 8; ++v)
        window_pass<C>(H, off, v, out);
}

KERNEL_ENTRY void window_pcm_sse2(const double* history, int32_t off, int32_t* out)
{
    window_channels<1>(&history, off, &out);
}

KERNEL_ENTRY void window_pcm_pair_sse2(const double* history0, const double* history1, int32_t off, int32_t* out0,
                                       int32_t* out1)
{
    const double* const H[2] = {history0, history1};
    int32_t* const out[2] = {out0, out1};
    window_channels<2>(H, off, out);
}

// The store-and-window slots, composed: each step's slot stored as the
// plain code stores it, then the windowing above; a granule is three steps.
KERNEL_ENTRY void store_window_pcm_sse2(const double* block, double* history, int32_t off, int32_t* out)
{
    store_synthesis_slot(block, history, off);
    window_pcm_sse2(history, off, out);
}

KERNEL_ENTRY void store_window_pcm_pair_sse2(const double* block0, const double* block1, double* history0,
                                             double* history1, int32_t off, int32_t* out0, int32_t* out1)
{
    store_synthesis_slot(block0, history0, off);
    store_synthesis_slot(block1, history1, off);
    window_pcm_pair_sse2(history0, history1, off, out0, out1);
}

KERNEL_ENTRY void store_window_pcm_granule_sse2(const double* blocks, double* history, int32_t off, int32_t* out)
{
    for (int32_t r = 0; r < 3; ++r)
        store_window_pcm_sse2(blocks + 32 * r, history, (off - 32 * r) & 511, out + 32 * r);
}

}  // namespace

// n rows of each channel, clipped and interleaved, to `out`: little-endian
// like x86 itself.
inline void pack_rows(const int32_t pcm_block[2][3][32], int32_t n, int32_t channels, uint8_t* out)
{
    __m128i* dst = reinterpret_cast<__m128i*>(out);
    for (int32_t b = 0; b < n; ++b) {
        for (int32_t j = 0; j < 32; j += 8) {
            const __m128i c0 = clip8(pcm_block[0][b] + j);
            if (channels == 1) {
                _mm_storeu_si128(dst++, c0);
            } else {
                const __m128i c1 = clip8(pcm_block[1][b] + j);
                _mm_storeu_si128(dst++, _mm_unpacklo_epi16(c0, c1));
                _mm_storeu_si128(dst++, _mm_unpackhi_epi16(c0, c1));
            }
        }
    }
}

// A group that fits the caller's buffer is packed there in place; one that
// does not is packed aside and split by store_packed_pcm.
KERNEL_ENTRY void emit_pcm_sse2(pcm_overflow* held, uint32_t* samples_written, int32_t channels, int32_t n,
                                const int32_t pcm_block[2][3][32], int16_t* pcm, uint32_t capacity)
{
    if (n < 0 || n > 3 || (channels != 1 && channels != 2)) {
        emit_pcm(held, samples_written, channels, n, pcm_block, pcm, capacity);
        return;
    }
    const uint32_t cap = capacity / 2;
    const uint32_t count = static_cast<uint32_t>(n * 32 * channels);
    const uint32_t written = *samples_written;
    const uint32_t room = written < cap ? cap - written : 0;
    uint8_t* const dst = reinterpret_cast<uint8_t*>(pcm) + 2 * static_cast<uintptr_t>(written);
    if (room >= count) {
        pack_rows(pcm_block, n, channels, dst);
        *samples_written = written + count;
        return;
    }
    alignas(16) int16_t packed[2 * 3 * 32];
    pack_rows(pcm_block, n, channels, reinterpret_cast<uint8_t*>(packed));
    store_packed_pcm(held, samples_written, packed, count, pcm, capacity);
}

const synthesis_kernels synthesis_kernels_sse2 = {
    dct32_blocks_sse2,     window_pcm_sse2,
    window_pcm_pair_sse2,  emit_pcm_sse2,
    store_window_pcm_sse2, store_window_pcm_pair_sse2,
    store_window_pcm_granule_sse2,
};

#else

const synthesis_kernels synthesis_kernels_sse2 = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

#endif
