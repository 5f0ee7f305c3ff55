// SPDX-License-Identifier: BSD-2-Clause
// AVX2 variants of the synthesis kernels: four doubles per register. This
// file alone is compiled with AVX2 enabled, and it is called only when the
// processor has AVX2; it uses nothing but intrinsics and functions of its
// own, so no code built for AVX2 ends up shared with the rest of the library.
#include "synthesis/synthesis_kernels.h"

#if defined(__AVX2__)

#include <immintrin.h>

#include "synthesis/dct32.h"
#include "synthesis/dct32_lanes.h"
#include "synthesis/synthesis_window.h"

namespace {

struct lanes4 {
    __m256d v;
    lanes4() = default;
    explicit lanes4(double d) : v(_mm256_set1_pd(d)) {}
    explicit lanes4(__m256d x) : v(x) {}
};

inline lanes4 operator+(lanes4 a, lanes4 b) { return lanes4(_mm256_add_pd(a.v, b.v)); }
inline lanes4 operator-(lanes4 a, lanes4 b) { return lanes4(_mm256_sub_pd(a.v, b.v)); }
inline lanes4 operator*(lanes4 a, lanes4 b) { return lanes4(_mm256_mul_pd(a.v, b.v)); }

// Rows r0..r3 (four values of four blocks) become columns: out[c] holds
// element c of every row.
inline void transpose4(__m256d r0, __m256d r1, __m256d r2, __m256d r3, __m256d out[4])
{
    const __m256d t0 = _mm256_unpacklo_pd(r0, r1);
    const __m256d t1 = _mm256_unpackhi_pd(r0, r1);
    const __m256d t2 = _mm256_unpacklo_pd(r2, r3);
    const __m256d t3 = _mm256_unpackhi_pd(r2, r3);
    out[0] = _mm256_permute2f128_pd(t0, t2, 0x20);
    out[1] = _mm256_permute2f128_pd(t1, t3, 0x20);
    out[2] = _mm256_permute2f128_pd(t0, t2, 0x31);
    out[3] = _mm256_permute2f128_pd(t1, t3, 0x31);
}

// Four consecutive blocks at once, one per lane.
void dct32_quad(double* blocks)
{
    lanes4 x[32];
    for (int32_t e = 0; e < 32; e += 4) {
        __m256d col[4];
        transpose4(_mm256_loadu_pd(blocks + e), _mm256_loadu_pd(blocks + 32 + e), _mm256_loadu_pd(blocks + 64 + e),
                   _mm256_loadu_pd(blocks + 96 + e), col);
        for (int32_t c = 0; c < 4; ++c)
            x[reverse5[e + c]] = lanes4(col[c]);
    }
    dct32_lanes(x);
    for (int32_t e = 0; e < 32; e += 4) {
        __m256d row[4];
        transpose4(x[e].v, x[e + 1].v, x[e + 2].v, x[e + 3].v, row);
        for (int32_t b = 0; b < 4; ++b)
            _mm256_storeu_pd(blocks + 32 * b + e, row[b]);
    }
}

void dct32_blocks_avx2(double* blocks, int32_t count)
{
    int32_t i = 0;
    for (; i + 4 <= count; i += 4)
        dct32_quad(blocks + 32 * i);
    for (; i < count; ++i)
        dct32(32, blocks + 32 * i);
}

// floor(sum * 32768 + 0.5), each operation rounded on its own; the
// conversion gives 0x80000000 outside the 32-bit range, as the plain
// conversion does on x86.
inline __m128i round_pcm4(__m256d sum)
{
    const __m256d x = _mm256_add_pd(_mm256_mul_pd(sum, _mm256_set1_pd(32768.0)), _mm256_set1_pd(0.5));
    return _mm256_cvttpd_epi32(_mm256_round_pd(x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
}

inline int32_t round_pcm1(double sum)
{
    const __m128d x = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(sum), _mm_set1_pd(32768.0)), _mm_set1_pd(0.5));
    return _mm_cvttsd_si32(_mm_round_pd(x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
}

// Four doubles loaded once into a register: each is used by two or more
// multiplications, which gcc would otherwise give a load of their own as a
// memory operand; loads bound the windowing.
inline __m256d loaded(const double* p)
{
    __m256d x = _mm256_loadu_pd(p);
#if defined(__GNUC__)
    __asm__("" : "+x"(x));
#endif
    return x;
}

inline __m256d reversed(__m256d x)
{
    return _mm256_permute4x64_pd(x, _MM_SHUFFLE(0, 1, 2, 3));
}

// The window coefficients of outputs 17..32 in the order the kernel below
// uses them: per k and per group w of outputs 17 + 4w .. 20 + 4w, the
// coefficients of the group's outputs from the highest down, for the
// term of slot 2k and for that of slot 2k + 1. Output 32 does not exist;
// its coefficient beyond the window is 0. Copies of the window's values.
struct descending_window {
    alignas(32) double even[8][4][4];
    alignas(32) double odd[8][4][4];
};

constexpr descending_window arrange_descending_window()
{
    descending_window w{};
    for (int32_t k = 0; k < 8; ++k) {
        for (int32_t g = 0; g < 4; ++g) {
            for (int32_t lane = 0; lane < 4; ++lane) {
                const int32_t i = 17 + 4 * g + 3 - lane;
                w.even[k][g][lane] = synthesis_window[64 * k + i];
                w.odd[k][g][lane] = 64 * k + i + 32 < 512 ? synthesis_window[64 * k + i + 32] : 0.0;
            }
        }
    }
    return w;
}

// Made by the compiler.
constexpr descending_window descending = arrange_descending_window();

// Outputs 0..15 four at a time in ascending order, 17..32 four at a time in
// descending order, 16 alone; output 32 does not exist and its lane is
// dropped. Every sum runs over k = 0..7 in the order of window_pcm.
//
// The ascending group of outputs 4v.. and the descending group 32 - 4v..
// read the same slot values, Y(2k)[16 + 4v ..] ascending in both, and
// Y(2k + 1)[13 - 4v ..] reversed in both, so each slot vector is loaded
// once and reversed at most once.
void window_pcm_avx2(const double* H, int32_t off, int32_t* out)
{
    __m256d low[4];   // outputs 4v .. 4v + 3
    __m256d high[4];  // outputs 32 - 4v down to 29 - 4v
    for (int32_t v = 0; v < 4; ++v) {
        low[v] = _mm256_setzero_pd();
        high[v] = _mm256_setzero_pd();
    }
    double sum16 = 0.0;
    for (int32_t k = 0; k < 8; ++k) {
        const double* ye = H + ((off + 64 * k) & 511);       // slot 2k
        const double* yo = H + ((off + 32 + 64 * k) & 511);  // slot 2k + 1
        const double* d = synthesis_window + 64 * k;
        for (int32_t v = 0; v < 4; ++v) {
            const int32_t g = 3 - v;  // the descending group: outputs 17 + 4g .. 20 + 4g
            const __m256d a = loaded(ye + 16 + 4 * v);
            const __m256d b = reversed(_mm256_loadu_pd(yo + 13 - 4 * v));
            low[v] = _mm256_add_pd(low[v], _mm256_mul_pd(a, _mm256_loadu_pd(d + 4 * v)));
            low[v] = _mm256_sub_pd(low[v], _mm256_mul_pd(b, _mm256_loadu_pd(d + 32 + 4 * v)));
            high[v] = _mm256_sub_pd(high[v], _mm256_mul_pd(a, _mm256_load_pd(descending.even[k][g])));
            high[v] = _mm256_sub_pd(high[v], _mm256_mul_pd(b, _mm256_load_pd(descending.odd[k][g])));
        }
        sum16 = sum16 - yo[0] * d[48];
    }
    for (int32_t v = 0; v < 4; ++v)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * v), round_pcm4(low[v]));
    out[16] = round_pcm1(sum16);
    for (int32_t v = 1; v < 4; ++v)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 29 - 4 * v), round_pcm4(reversed(high[v])));
    const __m128i last = round_pcm4(reversed(high[0]));  // outputs 29, 30, 31 and the dropped 32
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 29), last);
    out[31] = _mm_cvtsi128_si32(_mm_unpackhi_epi64(last, last));
}

// Both channels of a time slot, whose windows share the offset and so the
// coefficients: in two passes over the slots, each forming the ascending
// groups v and v + 1 and the descending groups matching them for both
// channels, eight sums in flight, with every coefficient loaded once for
// the two channels.
inline void window_pair_pass(const double* const H[2], int32_t off, int32_t v0, __m256d low[2][4],
                             __m256d high[2][4], double sum16[2])
{
    for (int32_t k = 0; k < 8; ++k) {
        const double* d = synthesis_window + 64 * k;
        const int32_t even = (off + 64 * k) & 511;       // slot 2k
        const int32_t odd = (off + 32 + 64 * k) & 511;   // slot 2k + 1
        for (int32_t v = v0; v < v0 + 2; ++v) {
            const int32_t g = 3 - v;
            const __m256d d_low1 = loaded(d + 4 * v);
            const __m256d d_low2 = loaded(d + 32 + 4 * v);
            const __m256d d_high1 = loaded(descending.even[k][g]);
            const __m256d d_high2 = loaded(descending.odd[k][g]);
            for (int32_t c = 0; c < 2; ++c) {
                const __m256d a = loaded(H[c] + even + 16 + 4 * v);
                const __m256d b = reversed(_mm256_loadu_pd(H[c] + odd + 13 - 4 * v));
                low[c][v] = _mm256_add_pd(low[c][v], _mm256_mul_pd(a, d_low1));
                low[c][v] = _mm256_sub_pd(low[c][v], _mm256_mul_pd(b, d_low2));
                high[c][v] = _mm256_sub_pd(high[c][v], _mm256_mul_pd(a, d_high1));
                high[c][v] = _mm256_sub_pd(high[c][v], _mm256_mul_pd(b, d_high2));
            }
        }
        if (v0 == 0)
            for (int32_t c = 0; c < 2; ++c)
                sum16[c] = sum16[c] - H[c][odd] * d[48];
    }
}

void window_pcm_pair_avx2(const double* history0, const double* history1, int32_t off, int32_t* out0, int32_t* out1)
{
    const double* const H[2] = {history0, history1};
    int32_t* const out[2] = {out0, out1};
    __m256d low[2][4];
    __m256d high[2][4];
    double sum16[2] = {0.0, 0.0};
    for (int32_t c = 0; c < 2; ++c) {
        for (int32_t v = 0; v < 4; ++v) {
            low[c][v] = _mm256_setzero_pd();
            high[c][v] = _mm256_setzero_pd();
        }
    }
    window_pair_pass(H, off, 0, low, high, sum16);
    window_pair_pass(H, off, 2, low, high, sum16);
    for (int32_t c = 0; c < 2; ++c) {
        for (int32_t v = 0; v < 4; ++v)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out[c] + 4 * v), round_pcm4(low[c][v]));
        out[c][16] = round_pcm1(sum16[c]);
        for (int32_t v = 1; v < 4; ++v)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out[c] + 29 - 4 * v), round_pcm4(reversed(high[c][v])));
        const __m128i last = round_pcm4(reversed(high[c][0]));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out[c] + 29), last);
        out[c][31] = _mm_cvtsi128_si32(_mm_unpackhi_epi64(last, last));
    }
}

// The newest slot of a channel's history, four values at a time.
inline void store_slot(const double* block, double* slot)
{
    for (int32_t e = 0; e < 32; e += 4)
        _mm256_storeu_pd(slot + e, _mm256_loadu_pd(block + e));
}

// The store-and-window slots, composed: each step's slot stored, then the
// windowing above; a granule is three steps.
void store_window_pcm_avx2(const double* block, double* history, int32_t off, int32_t* out)
{
    store_slot(block, history + off);
    window_pcm_avx2(history, off, out);
}

void store_window_pcm_pair_avx2(const double* block0, const double* block1, double* history0, double* history1,
                                int32_t off, int32_t* out0, int32_t* out1)
{
    store_slot(block0, history0 + off);
    store_slot(block1, history1 + off);
    window_pcm_pair_avx2(history0, history1, off, out0, out1);
}

void store_window_pcm_granule_avx2(const double* blocks, double* history, int32_t off, int32_t* out)
{
    for (int32_t r = 0; r < 3; ++r)
        store_window_pcm_avx2(blocks + 32 * r, history, (off - 32 * r) & 511, out + 32 * r);
}

}  // namespace

// Emission is inherited: the SSE2 table's kernel.
const synthesis_kernels synthesis_kernels_avx2 = {
    dct32_blocks_avx2,     window_pcm_avx2,
    window_pcm_pair_avx2,  emit_pcm_sse2,
    store_window_pcm_avx2, store_window_pcm_pair_avx2,
    store_window_pcm_granule_avx2,
};

#else

const synthesis_kernels synthesis_kernels_avx2 = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

#endif
