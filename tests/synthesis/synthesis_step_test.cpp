// SPDX-License-Identifier: BSD-2-Clause
// The synthesis step against a plain filter bank, its rounding, the history
// offset, and the steps of channel 1.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "support/decoder.h"
#include "synthesis/exact_cosine.h"
#include "synthesis/dct32.h"
#include "synthesis/synthesis.h"
#include "synthesis/synthesis_step_reference.h"
#include "synthesis/synthesis_window.h"

using namespace testing_support;

namespace {

// The filter bank written the plain way, in long double: matrixing with
// N[n][k] = cos((16 + n)(2k + 1) pi / 64) into a 1024-value V vector that is
// shifted by 64 every step, then windowing 512 values of it with D.
struct reference_filter_bank {
    long double v[1024] = {};

    void step(const double* samples, long double* reconstructed)
    {
        for (int i = 1023; i >= 64; --i)
            v[i] = v[i - 64];
        for (int n = 0; n < 64; ++n) {
            long double sum = 0.0L;
            for (int k = 0; k < 32; ++k)
                sum += cos_pi_64((16 + n) * (2 * k + 1)) * static_cast<long double>(samples[k]);
            v[n] = sum;
        }
        long double u[512];
        for (int i = 0; i < 8; ++i) {
            for (int j = 0; j < 32; ++j) {
                u[64 * i + j] = v[128 * i + j];
                u[64 * i + 32 + j] = v[128 * i + 96 + j];
            }
        }
        for (int j = 0; j < 32; ++j) {
            long double s = 0.0L;
            for (int i = 0; i < 16; ++i)
                s += u[j + 32 * i] * static_cast<long double>(synthesis_window[j + 32 * i]);
            reconstructed[j] = s;
        }
    }
};

struct filter_bank_case {
    const char* name;
    double scale;  // subband samples lie below this in magnitude; a power of two
    int steps;
};

// The integers must be floor(32768 S + 0.5) of the plain filter bank's sums;
// only where 32768 S lies within the sums' tolerance (1e-13 per unit of
// scale) of a half may the other neighbour come out.
TEST(SynthesisStep, MatchesThePlainFilterBankOverManyStepsOfBothChannels)
{
    const filter_bank_case cases[] = {
        {"samples below 1", 1.0, 400},
        {"samples below 256, outputs far beyond 16 bits", 256.0, 400},
    };
    for (const filter_bank_case& c : cases) {
        SCOPED_TRACE(c.name);
        decoder_ptr d = new_reset_decoder();
        reference_filter_bank reference[2];
        std::mt19937_64 rng(77);
        std::uniform_real_distribution<double> value(-c.scale, c.scale);
        const long double tolerance = 32768.0L * 1e-13L * c.scale;
        int near_half = 0;
        int beyond_16_bits = 0;
        for (int step = 0; step < c.steps; ++step) {
            for (int ch = 0; ch < 2; ++ch) {
                double samples[32];
                for (double& s : samples)
                    s = value(rng);
                int32_t out[32];
                synthesis_step(ch, samples, d.get(), out);
                long double reconstructed[32];
                reference[ch].step(samples, reconstructed);
                for (int j = 0; j < 32; ++j) {
                    const long double x = 32768.0L * reconstructed[j];
                    const long double below = std::floor(x);
                    if (std::fabs(x - below - 0.5L) < tolerance) {
                        ++near_half;
                        EXPECT_TRUE(out[j] == below || out[j] == below + 1) << "step " << step << " ch " << ch;
                    } else {
                        ASSERT_EQ(out[j], static_cast<int32_t>(std::floor(x + 0.5L)))
                            << "step " << step << " ch " << ch << " output " << j << " exact " << x;
                    }
                    if (out[j] > 32767 || out[j] < -32768)
                        ++beyond_16_bits;
                }
            }
        }
        EXPECT_LT(near_half, 4);
        if (c.scale > 1.0) {
            EXPECT_GT(beyond_16_bits, 0) << "values beyond 16 bits are passed on unclipped";
        }
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 512; i < 1024; ++i)
                ASSERT_EQ(d->synthesis_history[ch][i], 0.0) << "channel " << ch << " value " << i;
    }
}

TEST(SynthesisStep, OffsetRunsDownwardsFromThirtyTwoAndChannelOneKeepsIt)
{
    decoder_ptr d = new_reset_decoder();
    ASSERT_EQ(d->audio_header.synthesis_offset, 64);
    const int32_t expected[16] = {32, 0, 480, 448, 416, 384, 352, 320, 288, 256, 224, 192, 160, 128, 96, 64};
    const double zeros[32] = {};
    for (int step = 0; step < 48; ++step) {
        for (int ch = 0; ch < 2; ++ch) {
            int32_t out[32];
            std::memset(out, 0x55, sizeof out);
            synthesis_step(ch, zeros, d.get(), out);
            EXPECT_EQ(d->audio_header.synthesis_offset, expected[step % 16]) << "step " << step << " ch " << ch;
            for (int j = 0; j < 32; ++j)
                ASSERT_EQ(out[j], 0) << "zeros after a reset give zeros; step " << step;
        }
    }
}

// A channel-1 step without a channel-0 step before it reuses the offset and
// overwrites channel 1's newest slot: its output is the one that step would
// give had the overwritten block never been synthesised.
TEST(SynthesisStep, ChannelOneStepAloneOverwritesItsNewestSlot)
{
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    double blocks[4][32];
    for (auto& block : blocks)
        for (double& s : block)
            s = value(rng);

    decoder_ptr twice = new_reset_decoder();
    decoder_ptr once = new_reset_decoder();
    int32_t out[32];
    int32_t expected[32];
    for (audio_stream* d : {twice.get(), once.get()}) {
        synthesis_step(0, blocks[0], d, out);
        synthesis_step(1, blocks[1], d, out);
        synthesis_step(0, blocks[2], d, out);
    }
    synthesis_step(1, blocks[3], once.get(), expected);

    synthesis_step(1, blocks[1], twice.get(), out);
    double channel0[1024];
    std::memcpy(channel0, twice->synthesis_history[0], sizeof channel0);
    synthesis_step(1, blocks[3], twice.get(), out);

    EXPECT_EQ(twice->audio_header.synthesis_offset, 0);
    EXPECT_EQ(std::memcmp(out, expected, sizeof out), 0);
    EXPECT_EQ(std::memcmp(twice->synthesis_history, once->synthesis_history, sizeof once->synthesis_history), 0);
    EXPECT_EQ(std::memcmp(channel0, twice->synthesis_history[0], sizeof channel0), 0);

    double transformed[32];
    std::memcpy(transformed, blocks[3], sizeof transformed);
    dct32(32, transformed);
    EXPECT_EQ(std::memcmp(transformed, &twice->synthesis_history[1][0], sizeof transformed), 0);
}

// Output 16 of a step after a reset windows only channel 0's history value at
// 64 (slot 1, element 0) with D[48]. Setting that value so that the window
// sum is exactly v / 32768 shows the rounding of v.
TEST(SynthesisStep, RoundsHalvesUpwards)
{
    const struct {
        double scaled;
        int32_t rounded;
    } cases[] = {
        {2.5, 3},   {-2.5, -2}, {-0.5, 0},        {0.5, 1},          {1.5, 2},
        {-1.5, -1}, {2.25, 2},  {-2.75, -3},      {40000.5, 40001},  {-40000.5, -40000},
    };
    const double d48 = synthesis_window[48];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scaled);
        const double target = c.scaled / 32768.0;
        // The quotient or one of its nearest neighbours multiplies back exactly.
        double h = -target / d48;
        for (int i = 0; i < 4; ++i)
            h = std::nextafter(h, -HUGE_VAL);
        for (int i = 0; i < 8 && h * d48 != -target; ++i)
            h = std::nextafter(h, HUGE_VAL);
        ASSERT_EQ(h * d48, -target) << "no history value gives the sum exactly";

        decoder_ptr d = new_reset_decoder();
        d->synthesis_history[0][64] = h;
        const double zeros[32] = {};
        int32_t out[32];
        synthesis_step(0, zeros, d.get(), out);
        EXPECT_EQ(out[16], c.rounded);
        for (int j = 0; j < 32; ++j) {
            if (j != 16) {
                EXPECT_EQ(out[j], 0) << j;
            }
        }
    }
}

}  // namespace
