// SPDX-License-Identifier: BSD-2-Clause
// dct32 on several blocks at once: a value of type V holds one element of
// each block, one block per lane, and every lane goes through exactly the
// operations of dct32, in the same order, so each block's result is the one
// dct32 gives it. Included by the vector kernels with their own V.
#ifndef RO3DIZOREV_DCT32_LANES_H
#define RO3DIZOREV_DCT32_LANES_H

#include <cstdint>

#include "synthesis/trig_tables.h"

// Internal to every kernel file that includes it: each instance is compiled
// with that file's instruction set only.
namespace {

// The 5-bit reversals of 0..31: after the permutation of dct32, element k
// holds input element reverse5[k].
constexpr int32_t reverse5[32] = {0, 16, 8, 24, 4, 20, 12, 28, 2, 18, 10, 26, 6, 22, 14, 30,
                                  1, 17, 9, 25, 5, 21, 13, 29, 3, 19, 11, 27, 7, 23, 15, 31};

// Group g of the butterfly stage of dct32 with half-width b (2, 4, 8 or 16).
template <typename V, int32_t b>
inline void dct32_lanes_group(V* x, int32_t g)
{
    constexpr int32_t a = 2 * b;
    constexpr int32_t h = b / 2;
    {
        const int32_t i0 = g * a;
        const int32_t t = bitrev4_table[g];

        const V c(cos_table[t + h]);
        const V s(sin_table[t + h]);
        const V p = x[i0];
        const V q = x[32 - h - i0];
        const V r = x[i0 + h];
        const V u = x[32 - b - i0];
        const V pq = p - q;
        const V ru = r - u;
        x[i0] = p + q;
        x[32 - b - i0] = r + u;
        x[32 - h - i0] = pq * s + ru * c;
        x[i0 + h] = pq * c - ru * s;

        if constexpr (b >= 4) {
            const V c2(cos_table[2 * (t + h)]);
            const V s2(sin_table[2 * (t + h)]);
            for (int32_t m = 1; m < h; ++m) {
                const V va = x[i0 + m];
                const V vb = x[32 - b - i0 + m];
                const V ve = x[32 - i0 - m];
                const V vf = x[i0 + b - m];
                const V ab = va - vb;
                const V ef = ve + vf;
                x[i0 + m] = va + vb;
                x[32 - i0 - m] = ve - vf;
                x[32 - b - i0 + m] = s2 * ab - c2 * ef;
                x[i0 + b - m] = c2 * ab + s2 * ef;
            }
        }
    }
}

// The butterfly stages and the last butterfly of dct32 on x[0..31], which
// already stands in permuted order. V provides V(double) (the same value in
// every lane) and the operators +, - and *.
//
// The first three stages never mix the elements 0..7 and 24..31 with the
// elements 8..23, so each of those halves goes through the three stages on
// its own, while its values can stay in registers; the groups of one stage
// are disjoint, so their order does not matter.
template <typename V>
inline void dct32_lanes(V* x)
{
    dct32_lanes_group<V, 2>(x, 0);
    dct32_lanes_group<V, 2>(x, 1);
    dct32_lanes_group<V, 2>(x, 6);
    dct32_lanes_group<V, 2>(x, 7);
    dct32_lanes_group<V, 4>(x, 0);
    dct32_lanes_group<V, 4>(x, 3);
    dct32_lanes_group<V, 8>(x, 0);
    dct32_lanes_group<V, 2>(x, 2);
    dct32_lanes_group<V, 2>(x, 3);
    dct32_lanes_group<V, 2>(x, 4);
    dct32_lanes_group<V, 2>(x, 5);
    dct32_lanes_group<V, 4>(x, 1);
    dct32_lanes_group<V, 4>(x, 2);
    dct32_lanes_group<V, 8>(x, 1);
    dct32_lanes_group<V, 16>(x, 0);
    const V u = x[0];
    const V v = x[16];
    x[0] = u + v;
    x[16] = (u - v) * V(0.7071067811865476);
}

}  // namespace

#endif
