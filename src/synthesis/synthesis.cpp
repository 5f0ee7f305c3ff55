#include "synthesis/synthesis.h"

#include <cmath>

#include "synthesis/synthesis_window.h"

namespace {

inline int32_t round_pcm(double sum)
{
    return static_cast<int32_t>(std::floor(sum * 32768.0 + 0.5));
}

}  // namespace

// The DCTs of the frame's time slots do not depend on each other, so they
// are all taken first, in place, several at a time; each step then only
// stores its slot and windows. Within a time slot channel 0's step and
// channel 1's share the offset, and each window reads its own channel's
// circle only, so both slots go in with one call.
void synthesise_frame(const synthesis_kernels* kernels, double subband_samples[2][36][32], int32_t channels,
                      int32_t granules, double history[2][1024], int32_t* offset, int32_t pcm_block[2][3][32],
                      pcm_overflow* held, uint32_t* samples_written, int16_t* pcm, uint32_t capacity)
{
    // A Layer II frame fills each channel's 36 slots, so the two channels'
    // blocks lie one after the other and go in one call, in groups that
    // then also span the channel boundary.
    if (granules == 12)
        kernels->dct32_blocks(subband_samples[0][0], 36 * channels);
    else
        for (int32_t ch = 0; ch < channels; ++ch)
            kernels->dct32_blocks(subband_samples[ch][0], 3 * granules);
    for (int32_t g = 0; g < granules; ++g) {
        if (channels == 1) {
            // The granule's three steps in one call: it is given the first
            // step's offset and stores the other two slots below it.
            *offset = (*offset - 32) & 511;
            kernels->store_window_pcm_granule(subband_samples[0][3 * g], history[0], *offset, pcm_block[0][0]);
            *offset = (*offset - 64) & 511;
        } else if (channels == 2) {
            // Unrolled: each step's addresses are then constants from the
            // granule's, and the loop's own counting goes.
#pragma GCC unroll 3
            for (int32_t r = 0; r < 3; ++r) {
                const int32_t slot = 3 * g + r;
                *offset = (*offset - 32) & 511;
                kernels->store_window_pcm_pair(subband_samples[0][slot], subband_samples[1][slot], history[0],
                                               history[1], *offset, pcm_block[0][r], pcm_block[1][r]);
            }
        }
        kernels->emit_pcm(held, samples_written, channels, 3, pcm_block, pcm, capacity);
    }
}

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
