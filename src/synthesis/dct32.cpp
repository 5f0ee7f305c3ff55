// SPDX-License-Identifier: BSD-2-Clause
#include "synthesis/dct32.h"

#include "synthesis/trig_tables.h"

// Bit-reversal permutation, four butterfly stages with twiddles from the
// tables, and a last butterfly with sqrt(1/2): 129 multiplications.
void dct32(int32_t length, double* block)
{
    (void)length;
    // The swaps work in place, so the table must hold a pair once only: a second swap would undo
    // the first.
    for (int32_t i = 0; i < bitrev_pair_count; ++i) {
        const int32_t p = bitrev_pairs[i].first;
        const int32_t q = bitrev_pairs[i].second;
        const double t = block[p];
        block[p] = block[q];
        block[q] = t;
    }

    // Every stage costs 32 multiplications: b = 2 has eight groups of 4, while b = 16 has one
    // group with 4 here and 7 * 4 in the inner loop.
    for (int32_t b = 2; b <= 16; b *= 2) {
        const int32_t a = 2 * b;
        const int32_t h = b / 2;
        for (int32_t g = 0; g < 32 / a; ++g) {
            // Group g works on i0 to i0 + b - 1 and the mirrored range 32 - b - i0 to 31 - i0; b =
            // 4, g = 1 gives 8 to 11 and 20 to 23.
            const int32_t i0 = g * a;
            const int32_t t = bitrev4_table[g];

            const double c = cos_table[t + h];
            const double s = sin_table[t + h];
            // All four inputs are read first, since the results overwrite the same places.
            const double p = block[i0];
            const double q = block[32 - h - i0];
            const double r = block[i0 + h];
            const double u = block[32 - b - i0];
            const double pq = p - q;
            const double ru = r - u;
            block[i0] = p + q;
            block[32 - b - i0] = r + u;
            block[32 - h - i0] = pq * s + ru * c;
            block[i0 + h] = pq * c - ru * s;

            // At b = 2, h is 1 and no elements are left between the four above.
            if (b >= 4) {
                const double c2 = cos_table[2 * (t + h)];
                const double s2 = sin_table[2 * (t + h)];
                for (int32_t m = 1; m < h; ++m) {
                    const double va = block[i0 + m];
                    const double vb = block[32 - b - i0 + m];
                    const double ve = block[32 - i0 - m];
                    const double vf = block[i0 + b - m];
                    const double ab = va - vb;
                    const double ef = ve + vf;
                    block[i0 + m] = va + vb;
                    block[32 - i0 - m] = ve - vf;
                    block[32 - b - i0 + m] = s2 * ab - c2 * ef;
                    block[i0 + b - m] = c2 * ab + s2 * ef;
                }
            }
        }
    }

    const double u = block[0];
    const double v = block[16];
    block[0] = u + v;
    block[16] = (u - v) * 0.7071067811865476;
}
