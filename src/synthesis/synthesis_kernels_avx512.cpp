// SPDX-License-Identifier: BSD-2-Clause
// AVX-512 variants of the synthesis kernels: eight doubles per register.
// This file alone is compiled with AVX-512 (F, DQ, BW, VL) enabled, and it is
// called only when the processor has it and the operating system saves its
// registers; it uses nothing but intrinsics and functions of its own, so no
// code built for AVX-512 ends up shared with the rest of the library.
#include "synthesis/synthesis_kernels.h"

#if defined(__AVX512F__) && defined(__AVX512DQ__) && defined(__AVX512BW__) && defined(__AVX512VL__)

#include <immintrin.h>

#include <cstring>

#include "synthesis/dct32_lanes.h"
#include "synthesis/synthesis_window.h"

namespace {

// Every lane of the result written, through the zero-masking forms: the
// plain forms of these intrinsics in gcc 12 start from an undefined register
// and trip its own -Wuninitialized. The compiler drops the all-ones mask.
constexpr __mmask8 all8 = 0xFF;
constexpr __mmask16 all16 = 0xFFFF;

inline __m512d unpacklo(__m512d a, __m512d b) { return _mm512_maskz_unpacklo_pd(all8, a, b); }
inline __m512d unpackhi(__m512d a, __m512d b) { return _mm512_maskz_unpackhi_pd(all8, a, b); }

template <int imm>
inline __m512d shuffle_pieces(__m512d a, __m512d b)
{
    return _mm512_maskz_shuffle_f64x2(all8, a, b, imm);
}

struct lanes8 {
    __m512d v;
    lanes8() = default;
    explicit lanes8(double d) : v(_mm512_set1_pd(d)) {}
    explicit lanes8(__m512d x) : v(x) {}
};

inline lanes8 operator+(lanes8 a, lanes8 b) { return lanes8(_mm512_add_pd(a.v, b.v)); }
inline lanes8 operator-(lanes8 a, lanes8 b) { return lanes8(_mm512_sub_pd(a.v, b.v)); }
inline lanes8 operator*(lanes8 a, lanes8 b) { return lanes8(_mm512_mul_pd(a.v, b.v)); }

// Rows r[0..7] (eight values of eight blocks) become columns: out[c] holds
// element c of every row. Pairs of rows are interleaved, then 128-bit and
// 256-bit pieces gathered.
inline void transpose8(const __m512d r[8], __m512d out[8])
{
    __m512d t[8];
    for (int32_t i = 0; i < 8; i += 2) {
        t[i] = unpacklo(r[i], r[i + 1]);      // r_i[0] r_i+1[0] r_i[2] r_i+1[2] ...
        t[i + 1] = unpackhi(r[i], r[i + 1]);  // r_i[1] r_i+1[1] r_i[3] r_i+1[3] ...
    }
    __m512d u[8];
    for (int32_t h = 0; h < 8; h += 4) {
        u[h] = shuffle_pieces<0x88>(t[h], t[h + 2]);          // elements 0, 4
        u[h + 1] = shuffle_pieces<0x88>(t[h + 1], t[h + 3]);  // 1, 5
        u[h + 2] = shuffle_pieces<0xDD>(t[h], t[h + 2]);      // 2, 6
        u[h + 3] = shuffle_pieces<0xDD>(t[h + 1], t[h + 3]);  // 3, 7
    }
    for (int32_t c = 0; c < 4; ++c) {
        out[c] = shuffle_pieces<0x88>(u[c], u[c + 4]);
        out[c + 4] = shuffle_pieces<0xDD>(u[c], u[c + 4]);
    }
}

// Eight consecutive blocks at once, one per lane.
void dct32_octet(double* blocks)
{
    lanes8 x[32];
    for (int32_t e = 0; e < 32; e += 8) {
        __m512d row[8];
        __m512d col[8];
        for (int32_t b = 0; b < 8; ++b)
            row[b] = _mm512_loadu_pd(blocks + 32 * b + e);
        transpose8(row, col);
        for (int32_t c = 0; c < 8; ++c)
            x[reverse5[e + c]] = lanes8(col[c]);
    }
    dct32_lanes(x);
    for (int32_t e = 0; e < 32; e += 8) {
        __m512d col[8];
        __m512d row[8];
        for (int32_t c = 0; c < 8; ++c)
            col[c] = x[e + c].v;
        transpose8(col, row);
        for (int32_t b = 0; b < 8; ++b)
            _mm512_storeu_pd(blocks + 32 * b + e, row[b]);
    }
}

// The blocks left after the groups of eight (a Layer I frame has 12 per
// channel, a Layer II one 36) go to the AVX2 kernel, which every processor
// of this path has.
void dct32_blocks_avx512(double* blocks, int32_t count)
{
    int32_t i = 0;
    for (; i + 8 <= count; i += 8)
        dct32_octet(blocks + 32 * i);
    if (i < count)
        synthesis_kernels_avx2.dct32_blocks(blocks + 32 * i, count - i);
}

// floor(sum * 32768 + 0.5), each operation rounded on its own; the
// conversion rounds towards minus infinity and gives 0x80000000 outside the
// 32-bit range, as the plain conversion of the floor does on x86.
inline __m256i round_pcm8(__m512d sum)
{
    const __m512d x = _mm512_add_pd(_mm512_mul_pd(sum, _mm512_set1_pd(32768.0)), _mm512_set1_pd(0.5));
    return _mm512_maskz_cvt_roundpd_epi32(all8, x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
}

inline int32_t round_pcm1(double sum)
{
    const __m128d x = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(sum), _mm_set1_pd(32768.0)), _mm_set1_pd(0.5));
    return _mm_cvttsd_si32(_mm_round_pd(x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
}

// Eight doubles loaded once into a register. Each of them is used by more
// than one multiplication, and gcc would otherwise load them again for
// each as its memory operand: loads, not arithmetic, bound the windowing.
inline __m512d loaded(const double* p)
{
    __m512d x = _mm512_loadu_pd(p);
#if defined(__GNUC__)
    __asm__("" : "+v"(x));
#endif
    return x;
}

inline __m512d reversed(__m512d x)
{
    return _mm512_maskz_permutexvar_pd(all8, _mm512_set_epi64(0, 1, 2, 3, 4, 5, 6, 7), x);
}

// The window coefficients of outputs 32 down to 17 in the order the kernel
// below uses them: per k and per group v of outputs 32 - 8v .. 25 - 8v, the
// coefficients of the group's outputs from the highest down, for the term
// of slot 2k and for that of slot 2k + 1. Output 32 does not exist; its
// coefficient beyond the window is 0. Copies of the window's values.
struct descending_window {
    alignas(64) double even[8][2][8];
    alignas(64) double odd[8][2][8];
};

constexpr descending_window arrange_descending_window()
{
    descending_window w{};
    for (int32_t k = 0; k < 8; ++k) {
        for (int32_t v = 0; v < 2; ++v) {
            for (int32_t lane = 0; lane < 8; ++lane) {
                const int32_t i = 32 - 8 * v - lane;
                w.even[k][v][lane] = synthesis_window[64 * k + i];
                w.odd[k][v][lane] = 64 * k + i + 32 < 512 ? synthesis_window[64 * k + i + 32] : 0.0;
            }
        }
    }
    return w;
}

// Made by the compiler.
constexpr descending_window descending = arrange_descending_window();

// Outputs 0..15 eight at a time in ascending order, 32 down to 17 eight at
// a time in descending order, 16 alone; output 32 does not exist and its
// lane is not stored. Every sum runs over k = 0..7 in the order of
// window_pcm. With C channels (which share the offset) every coefficient is
// loaded once for all of them.
//
// The ascending group of outputs 8v.. and the descending group 32 - 8v..
// read the same slot values, Y(2k)[16 + 8v ..] ascending in both, and
// Y(2k + 1)[9 - 8v ..] reversed in both, so each slot vector is loaded
// once and reversed once.
// Inlined into each caller, so that the channels' pointers stay in
// registers instead of going through memory and a call.
#if defined(__GNUC__)
#define RO3DIZOREV_ALWAYS_INLINE __attribute__((always_inline)) inline
#else
#define RO3DIZOREV_ALWAYS_INLINE inline
#endif

// S consecutive steps of C channels at once, the first at offset `off`:
// every coefficient is loaded once for all C x S windows. The first step's
// slot is in the history already; the later steps' slots are not stored
// yet, because each takes the place of a slot the earlier windows still
// read, so a window reads those newer slots from `blocks` (channel c's
// slot of step s at blocks[c] + 32 s). Step s is written to out[c] + 32 s.
template <int32_t C, int32_t S>
RO3DIZOREV_ALWAYS_INLINE void window_steps(const double* const* H, const double* const* blocks, int32_t off,
                                           int32_t* const* out)
{
    __m512d low[C][S][2];   // outputs 8v .. 8v + 7
    __m512d high[C][S][2];  // outputs 32 - 8v down to 25 - 8v
    double sum16[C][S];
    for (int32_t c = 0; c < C; ++c) {
        for (int32_t s = 0; s < S; ++s) {
            for (int32_t v = 0; v < 2; ++v) {
                low[c][s][v] = _mm512_setzero_pd();
                high[c][s][v] = _mm512_setzero_pd();
            }
            sum16[c][s] = 0.0;
        }
    }
    for (int32_t k = 0; k < 8; ++k) {
        const double* d = synthesis_window + 64 * k;
        // Slots 2k and 2k + 1 before each step: a slot newer than the first
        // step's (only for k = 0) comes from `blocks`.
        const double* even[C][S];
        const double* odd[C][S];
        for (int32_t c = 0; c < C; ++c) {
            for (int32_t s = 0; s < S; ++s) {
                even[c][s] = 2 * k < s ? blocks[c] + 32 * (s - 2 * k) : H[c] + ((off - 32 * s + 64 * k) & 511);
                odd[c][s] =
                    2 * k + 1 < s ? blocks[c] + 32 * (s - 2 * k - 1) : H[c] + ((off - 32 * s + 32 + 64 * k) & 511);
            }
        }
        for (int32_t v = 0; v < 2; ++v) {
            const __m512d d_low1 = loaded(d + 8 * v);
            const __m512d d_low2 = loaded(d + 32 + 8 * v);
            const __m512d d_high1 = loaded(descending.even[k][v]);
            const __m512d d_high2 = loaded(descending.odd[k][v]);
            for (int32_t c = 0; c < C; ++c) {
                for (int32_t s = 0; s < S; ++s) {
                    const __m512d a = loaded(even[c][s] + 16 + 8 * v);
                    const __m512d b = reversed(_mm512_loadu_pd(odd[c][s] + 9 - 8 * v));
                    low[c][s][v] = _mm512_add_pd(low[c][s][v], _mm512_mul_pd(a, d_low1));
                    low[c][s][v] = _mm512_sub_pd(low[c][s][v], _mm512_mul_pd(b, d_low2));
                    high[c][s][v] = _mm512_sub_pd(high[c][s][v], _mm512_mul_pd(a, d_high1));
                    high[c][s][v] = _mm512_sub_pd(high[c][s][v], _mm512_mul_pd(b, d_high2));
                }
            }
        }
        for (int32_t c = 0; c < C; ++c)
            for (int32_t s = 0; s < S; ++s)
                sum16[c][s] = sum16[c][s] - odd[c][s][0] * d[48];
    }
    for (int32_t c = 0; c < C; ++c) {
        for (int32_t s = 0; s < S; ++s) {
            int32_t* const o = out[c] + 32 * s;
            for (int32_t v = 0; v < 2; ++v)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 8 * v), round_pcm8(low[c][s][v]));
            o[16] = round_pcm1(sum16[c][s]);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 17), round_pcm8(reversed(high[c][s][1])));
            // Outputs 25..31; the lane of output 32 is left out.
            _mm256_mask_storeu_epi32(o + 25, 0x7F, round_pcm8(reversed(high[c][s][0])));
        }
    }
}

template <int32_t C>
RO3DIZOREV_ALWAYS_INLINE void window_channels(const double* const* H, int32_t off, int32_t* const* out)
{
    window_steps<C, 1>(H, H, off, out);
}

void window_pcm_avx512(const double* history, int32_t off, int32_t* out)
{
    window_channels<1>(&history, off, &out);
}

void window_pcm_pair_avx512(const double* history0, const double* history1, int32_t off, int32_t* out0,
                            int32_t* out1)
{
    const double* const H[2] = {history0, history1};
    int32_t* const out[2] = {out0, out1};
    window_channels<2>(H, off, out);
}

// The newest slot of a channel's history, eight values at a time.
inline void store_slot(const double* block, double* slot)
{
    for (int32_t e = 0; e < 32; e += 8)
        _mm512_storeu_pd(slot + e, _mm512_loadu_pd(block + e));
}

void store_window_pcm_avx512(const double* block, double* history, int32_t off, int32_t* out)
{
    store_slot(block, history + off);
    const double* const H = history;
    window_channels<1>(&H, off, &out);
}

void store_window_pcm_pair_avx512(const double* block0, const double* block1, double* history0, double* history1,
                                  int32_t off, int32_t* out0, int32_t* out1)
{
    store_slot(block0, history0 + off);
    store_slot(block1, history1 + off);
    const double* const H[2] = {history0, history1};
    int32_t* const out[2] = {out0, out1};
    window_channels<2>(H, off, out);
}

// The three steps of a granule of one channel, the offset already moved
// for the first. One channel's window alone is bound by its loads, which
// three steps share; a channel pair already shares them between its two.
void store_window_pcm_granule_avx512(const double* block, double* history, int32_t off, int32_t* out)
{
    const double* const H = history;
    store_slot(block, history + off);
    window_steps<1, 3>(&H, &block, off, &out);
    store_slot(block + 32, history + ((off - 32) & 511));
    store_slot(block + 64, history + ((off - 64) & 511));
}

// The 32 values of one row, clipped to 16 bits: the saturation of the
// narrowing is the clipping of emission.
inline __m512i clip32(const int32_t* row)
{
    const __m256i low = _mm512_maskz_cvtsepi32_epi16(all16, _mm512_loadu_si512(row));
    const __m256i high = _mm512_maskz_cvtsepi32_epi16(all16, _mm512_loadu_si512(row + 16));
    return _mm512_maskz_inserti64x4(all8, _mm512_castsi256_si512(low), high, 1);
}

// n rows of each channel, clipped and interleaved, to `out`: little-endian
// like x86 itself.
void pack_rows(const int32_t pcm_block[2][3][32], int32_t n, int32_t channels, uint8_t* out)
{
    // Samples 0..15 and 16..31 of both channels, alternating.
    alignas(64) static const int16_t first[32] = {0,  32, 1,  33, 2,  34, 3,  35, 4,  36, 5,  37, 6,  38, 7,  39,
                                                  8,  40, 9,  41, 10, 42, 11, 43, 12, 44, 13, 45, 14, 46, 15, 47};
    alignas(64) static const int16_t second[32] = {16, 48, 17, 49, 18, 50, 19, 51, 20, 52, 21, 53, 22, 54, 23, 55,
                                                   24, 56, 25, 57, 26, 58, 27, 59, 28, 60, 29, 61, 30, 62, 31, 63};
    const __m512i first_index = _mm512_loadu_si512(first);
    const __m512i second_index = _mm512_loadu_si512(second);
    for (int32_t b = 0; b < n; ++b) {
        const __m512i c0 = clip32(pcm_block[0][b]);
        if (channels == 1) {
            _mm512_storeu_si512(out + 64 * b, c0);
        } else {
            const __m512i c1 = clip32(pcm_block[1][b]);
            _mm512_storeu_si512(out + 128 * b, _mm512_permutex2var_epi16(c0, first_index, c1));
            _mm512_storeu_si512(out + 128 * b + 64, _mm512_permutex2var_epi16(c0, second_index, c1));
        }
    }
}

// A group that fits the caller's buffer is packed there in place; one that
// does not is packed aside and split by store_packed_pcm.
void emit_pcm_avx512(pcm_overflow* held, uint32_t* samples_written, int32_t channels, int32_t n,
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
    alignas(64) int16_t packed[2 * 3 * 32];
    pack_rows(pcm_block, n, channels, reinterpret_cast<uint8_t*>(packed));
    store_packed_pcm(held, samples_written, packed, count, pcm, capacity);
}

}  // namespace

const synthesis_kernels synthesis_kernels_avx512 = {dct32_blocks_avx512,         window_pcm_avx512,
                                                    window_pcm_pair_avx512,      emit_pcm_avx512,
                                                    store_window_pcm_avx512,     store_window_pcm_pair_avx512,
                                                    store_window_pcm_granule_avx512};

#else

const synthesis_kernels synthesis_kernels_avx512 = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

#endif
