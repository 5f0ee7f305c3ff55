// SPDX-License-Identifier: BSD-2-Clause
#include "synthesis/synthesis.h"

#include <cmath>

#include "synthesis/synthesis_window.h"

namespace {

inline int32_t round_pcm(double sum)
{
    return static_cast<int32_t>(std::floor(sum * 32768.0 + 0.5));
}

}  // namespace

// Slot s (0 the newest) begins at offset + 32 s and holds the DCT result Y of
// s steps ago. Every sum is accumulated in a fixed order; the terms of output
// 16 that would multiply the standard's always-zero V[16] are left out.
void window_pcm(const double* H, int32_t off, int32_t* out)
{
    const double* D = synthesis_window;
    for (int32_t i = 0; i <= 15; ++i) {
        double sum = 0.0;
        for (int32_t k = 0; k < 8; ++k) {
            sum = sum + H[(off + 16 + i + 64 * k) & 511] * D[i + 64 * k];
            sum = sum - H[(off + 48 - i + 64 * k) & 511] * D[i + 64 * k + 32];
        }
        out[i] = round_pcm(sum);
    }
    {
        double sum = 0.0;
        for (int32_t k = 0; k < 8; ++k)
            sum = sum - H[(off + 32 + 64 * k) & 511] * D[48 + 64 * k];
        out[16] = round_pcm(sum);
    }
    for (int32_t i = 17; i <= 31; ++i) {
        double sum = 0.0;
        for (int32_t k = 0; k < 8; ++k) {
            sum = sum - H[(off + 48 - i + 64 * k) & 511] * D[i + 64 * k];
            sum = sum - H[(off + 16 + i + 64 * k) & 511] * D[i + 64 * k + 32];
        }
        out[i] = round_pcm(sum);
    }
}
