// SPDX-License-Identifier: BSD-2-Clause
// Every vector kernel against the plain one, and every table's
// store-and-window slots against the plain store and window, on random and
// hand-made inputs: each value must come out the same, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "bitstream/frame_header.h"
#include "code_path/code_path.h"
#include "code_path/code_path_choice.h"
#include "layers/alloc_tables.h"
#include "layers/layer2.h"
#include "layers/requantize_kernels.h"
#include "synthesis/pcm_output.h"
#include "synthesis/synthesis.h"
#include "synthesis/synthesis_step_reference.h"
#include "synthesis/synthesis_window.h"
#include "synthesis/trig_tables.h"

using testing_support::code_path_test_name;


namespace {

// Index of the first double whose bits differ, or -1.
int first_difference(const double* a, const double* b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0)
            return static_cast<int>(i);
    return -1;
}

// Values over many magnitudes, with zeros of both signs among them.
double random_value(std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> scale(-4, 3);
    const int kind = static_cast<int>(rng() % 16);
    if (kind == 0)
        return 0.0;
    if (kind == 1)
        return -0.0;
    return unit(rng) * std::pow(10.0, scale(rng));
}

class VectorKernels : public ::testing::TestWithParam<code_path> {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_CODE_PATH(GetParam());
        init_trig_tables();  // as every decoder's creation does
    }

    const decoder_kernels& plain() const { return kernels_of(code_path_scalar); }
    const decoder_kernels& vector() const { return kernels_of(GetParam()); }
};

TEST_P(VectorKernels, Dct32BlocksGiveThePlainTransform)
{
    std::mt19937_64 rng(11);
    for (int32_t count : {1, 2, 3, 4, 5, 7, 8, 9, 12, 13, 15, 16, 36}) {
        for (int trial = 0; trial < 20; ++trial) {
            std::vector<double> expected(32 * static_cast<size_t>(count));
            for (double& v : expected)
                v = random_value(rng);
            std::vector<double> got = expected;
            plain().synthesis->dct32_blocks(expected.data(), count);
            vector().synthesis->dct32_blocks(got.data(), count);
            ASSERT_EQ(first_difference(expected.data(), got.data(), expected.size()), -1)
                << count << " blocks, trial " << trial;
        }
    }
}

// Histories of both channels whose unused upper halves are NaN, so that an
// output that depended on them would show.
struct histories {
    double h[2][1024];

    histories()
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 1024; ++i)
                h[ch][i] = i < 512 ? 0.0 : std::numeric_limits<double>::quiet_NaN();
    }
};

TEST_P(VectorKernels, WindowGivesThePlainOutputAtEveryOffset)
{
    std::mt19937_64 rng(12);
    auto hs = std::make_unique<histories>();
    for (int trial = 0; trial < 50; ++trial) {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                hs->h[ch][i] = random_value(rng) * 30.0;
        for (int32_t off = 0; off < 512; off += 32) {
            int32_t expected0[32], expected1[32], single[32], pair0[32], pair1[32];
            window_pcm(hs->h[0], off, expected0);
            window_pcm(hs->h[1], off, expected1);
            vector().synthesis->window_pcm(hs->h[0], off, single);
            vector().synthesis->window_pcm_pair(hs->h[0], hs->h[1], off, pair0, pair1);
            for (int i = 0; i < 32; ++i) {
                ASSERT_EQ(single[i], expected0[i]) << "output " << i << " offset " << off << " trial " << trial;
                ASSERT_EQ(pair0[i], expected0[i]) << "pair, channel 0, output " << i << " offset " << off;
                ASSERT_EQ(pair1[i], expected1[i]) << "pair, channel 1, output " << i << " offset " << off;
            }
        }
    }
}

// Every table, the plain one among them: the slots a path has no faster
// kernel for are composed of its others, so the tests below run on every
// path.
class EveryPathKernels : public ::testing::TestWithParam<code_path> {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_CODE_PATH(GetParam());
        init_trig_tables();
    }

    const decoder_kernels& kernels() const { return kernels_of(GetParam()); }
};

TEST_P(EveryPathKernels, EveryTableFillsEverySlot)
{
    const synthesis_kernels* sk = kernels().synthesis;
    EXPECT_NE(sk->dct32_blocks, nullptr);
    EXPECT_NE(sk->window_pcm, nullptr);
    EXPECT_NE(sk->window_pcm_pair, nullptr);
    EXPECT_NE(sk->emit_pcm, nullptr);
    EXPECT_NE(sk->store_window_pcm, nullptr);
    EXPECT_NE(sk->store_window_pcm_pair, nullptr);
    EXPECT_NE(sk->store_window_pcm_granule, nullptr);
    const requantize_kernels* rk = kernels().requantize;
    EXPECT_NE(rk->requantize_scale_l1, nullptr);
    EXPECT_NE(rk->requantize_scale_l2, nullptr);
}

// The store-and-window kernels of one channel and of a pair: the history
// after them is the one push_synthesis_slot leaves, and the outputs those
// of window_pcm over it.
TEST_P(EveryPathKernels, StoreAndWindowGiveThePushedHistoryAndThePlainOutput)
{
    const synthesis_kernels* sk = kernels().synthesis;
    std::mt19937_64 rng(17);
    auto expected = std::make_unique<histories>();
    auto single = std::make_unique<histories>();
    auto pair = std::make_unique<histories>();
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            expected->h[ch][i] = single->h[ch][i] = pair->h[ch][i] = random_value(rng) * 30.0;
    int32_t offset = 64;
    for (int step = 0; step < 40; ++step) {
        double blocks[2][32];
        for (auto& block : blocks)
            for (double& v : block)
                v = random_value(rng) * 30.0;
        int32_t expected_offset = offset;
        const int32_t off = push_synthesis_slot(0, blocks[0], expected->h[0], &expected_offset);
        push_synthesis_slot(1, blocks[1], expected->h[1], &expected_offset);
        int32_t expected_out[2][32], single_out[2][32], pair_out[2][32];
        window_pcm(expected->h[0], off, expected_out[0]);
        window_pcm(expected->h[1], off, expected_out[1]);
        offset = (offset - 32) & 511;
        ASSERT_EQ(offset, off);
        sk->store_window_pcm(blocks[0], single->h[0], offset, single_out[0]);
        sk->store_window_pcm(blocks[1], single->h[1], offset, single_out[1]);
        sk->store_window_pcm_pair(blocks[0], blocks[1], pair->h[0], pair->h[1], offset, pair_out[0], pair_out[1]);
        for (int ch = 0; ch < 2; ++ch) {
            ASSERT_EQ(std::memcmp(expected->h[ch], single->h[ch], sizeof single->h[ch]), 0)
                << "one channel, history " << ch << " step " << step;
            ASSERT_EQ(std::memcmp(expected->h[ch], pair->h[ch], sizeof pair->h[ch]), 0)
                << "pair, history " << ch << " step " << step;
            for (int i = 0; i < 32; ++i) {
                ASSERT_EQ(single_out[ch][i], expected_out[ch][i])
                    << "one channel, channel " << ch << " output " << i << " step " << step;
                ASSERT_EQ(pair_out[ch][i], expected_out[ch][i])
                    << "pair, channel " << ch << " output " << i << " step " << step;
            }
        }
    }
}

// The granule kernel of one channel: three steps at every offset give the
// history three pushes leave and the outputs of window_pcm after each push,
// even where the later steps' slots take the places of slots the earlier
// windows read.
TEST_P(EveryPathKernels, GranuleOfOneChannelGivesThePushedHistoryAndThePlainOutput)
{
    const synthesis_kernels* sk = kernels().synthesis;
    std::mt19937_64 rng(19);
    auto expected = std::make_unique<histories>();
    auto got = std::make_unique<histories>();
    for (int i = 0; i < 512; ++i)
        expected->h[0][i] = got->h[0][i] = random_value(rng) * 30.0;
    int32_t offset = 64;
    // 48 granules: every offset is a granule's first one three times.
    for (int granule = 0; granule < 48; ++granule) {
        double blocks[3][32];
        for (auto& block : blocks)
            for (double& v : block)
                v = random_value(rng) * 30.0;
        int32_t expected_out[3][32];
        int32_t expected_offset = offset;
        for (int r = 0; r < 3; ++r) {
            const int32_t off = push_synthesis_slot(0, blocks[r], expected->h[0], &expected_offset);
            window_pcm(expected->h[0], off, expected_out[r]);
        }
        int32_t got_out[3][32];
        sk->store_window_pcm_granule(blocks[0], got->h[0], (offset - 32) & 511, got_out[0]);
        offset = (offset - 96) & 511;
        ASSERT_EQ(offset, expected_offset);
        ASSERT_EQ(std::memcmp(expected->h[0], got->h[0], sizeof got->h[0]), 0) << "granule " << granule;
        for (int r = 0; r < 3; ++r)
            for (int i = 0; i < 32; ++i)
                ASSERT_EQ(got_out[r][i], expected_out[r][i]) << "step " << r << " output " << i << " granule " << granule;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, EveryPathKernels,
                         ::testing::Values(code_path_scalar, code_path_sse2, code_path_avx2, code_path_avx512),
                         code_path_test_name);

// Where output i's first term of slot pair k reads the circle, its window
// coefficient, and whether the term is added (outputs 0..15) or subtracted.
struct first_term {
    int32_t position;  // relative to the offset, before AND 511
    int32_t coefficient;
    bool added;
};

first_term first_term_of(int32_t i, int32_t k)
{
    if (i < 16)
        return {16 + i + 64 * k, i + 64 * k, true};
    if (i == 16)
        return {32 + 64 * k, 48 + 64 * k, false};
    return {48 - i + 64 * k, i + 64 * k, false};
}

// A history value whose product with `d` is exactly `product`, if a double
// near product / d has one.
bool value_with_product(double product, double d, double* value)
{
    double h = product / d;
    for (int step = 0; step < 8; ++step)
        h = std::nextafter(h, -std::numeric_limits<double>::infinity());
    for (int step = 0; step < 16; ++step) {
        if (h * d == product) {
            *value = h;
            return true;
        }
        h = std::nextafter(h, std::numeric_limits<double>::infinity());
    }
    return false;
}

// One term alone makes the sum of an output; the sum, times 32768, hits
// exact halves and values far from zero, where a floor built from a
// truncating conversion goes wrong first.
TEST_P(VectorKernels, RoundingIsTheFloorOfTheScaledSumPlusAHalf)
{
    const double scaled[] = {2.5,         -2.5,         -0.5,         0.5,          0.25,        -0.25,
                             32767.5,     -32768.5,     40000.5,      -40000.5,     1e9 + 0.25,  -1e9 - 0.25,
                             1e9 + 0.5,   -1e9 - 0.5,   2147483646.5, -2147483648.5, 2147483646.75, -2147483647.75};
    auto hs = std::make_unique<histories>();
    int checked = 0;
    for (int32_t i = 0; i < 32; ++i) {
        for (double v : scaled) {
            const double sum = v / 32768.0;  // exact: v has at most two binary fractional digits
            const int32_t k = 4;             // the largest coefficients
            const first_term t = first_term_of(i, k);
            const double d = synthesis_window[t.coefficient];
            double value = 0.0;
            if (!value_with_product(t.added ? sum : -sum, d, &value))
                continue;
            // The value also enters one other output, whose coefficient may
            // be larger; that output must stay inside the 32-bit range too.
            if (std::fabs(value) * 1.145 * 32768.0 + 1.0 >= 2147483647.0)
                continue;
            for (int32_t off = 0; off < 512; off += 160) {
                for (int j = 0; j < 512; ++j)
                    hs->h[0][j] = 0.0;
                hs->h[0][(off + t.position) & 511] = value;
                int32_t expected[32], got[32], pair0[32], pair1[32];
                window_pcm(hs->h[0], off, expected);
                ASSERT_EQ(expected[i], static_cast<int32_t>(std::floor(v + 0.5))) << "plain window, output " << i;
                vector().synthesis->window_pcm(hs->h[0], off, got);
                vector().synthesis->window_pcm_pair(hs->h[0], hs->h[0], off, pair0, pair1);
                for (int o = 0; o < 32; ++o) {
                    ASSERT_EQ(got[o], expected[o]) << "output " << o << " for " << v << " in output " << i;
                    ASSERT_EQ(pair0[o], expected[o]) << "pair, output " << o << " for " << v << " in output " << i;
                    ASSERT_EQ(pair1[o], expected[o]) << "pair, output " << o << " for " << v << " in output " << i;
                }
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 32 * 12) << "too few sums could be made exactly";
}

// Output i's sum in the order of window_pcm, all but its last term, and
// where that last term reads the circle and the window.
struct open_sum {
    double partial;
    int32_t position;  // of the last term's history value, in the circle
    int32_t coefficient;
};

open_sum sum_but_last(const double* H, int32_t off, int32_t i)
{
    const double* D = synthesis_window;
    double sum = 0.0;
    open_sum r{};
    for (int32_t k = 0; k < 8; ++k) {
        const bool last = k == 7;
        if (i < 16) {
            sum = sum + H[(off + 16 + i + 64 * k) & 511] * D[i + 64 * k];
            if (last)
                r = {sum, (off + 48 - i + 64 * k) & 511, i + 64 * k + 32};
            else
                sum = sum - H[(off + 48 - i + 64 * k) & 511] * D[i + 64 * k + 32];
        } else if (i == 16) {
            if (last)
                r = {sum, (off + 32 + 64 * k) & 511, 48 + 64 * k};
            else
                sum = sum - H[(off + 32 + 64 * k) & 511] * D[48 + 64 * k];
        } else {
            sum = sum - H[(off + 48 - i + 64 * k) & 511] * D[i + 64 * k];
            if (last)
                r = {sum, (off + 16 + i + 64 * k) & 511, i + 64 * k + 32};
            else
                sum = sum - H[(off + 16 + i + 64 * k) & 511] * D[i + 64 * k + 32];
        }
    }
    return r;
}

// Random histories in which one output's last term is chosen so that its
// sum, formed in the plain order, times 32768 is exactly a half: summed in
// any other order it would come out a little either side and round the
// other way about half the time. So this catches a kernel whose sums do not
// keep the order.
TEST_P(VectorKernels, WindowSumsKeepThePlainOrder)
{
    std::mt19937_64 rng(15);
    auto hs = std::make_unique<histories>();
    int at_half = 0;
    for (int trial = 0; trial < 40; ++trial) {
        for (int32_t i = 0; i < 32; ++i) {
            for (int j = 0; j < 512; ++j)
                hs->h[0][j] = random_value(rng) * 30.0;
            const int32_t off = static_cast<int32_t>(rng() % 16) * 32;
            const open_sum o = sum_but_last(hs->h[0], off, i);
            const double d = synthesis_window[o.coefficient];
            // The half nearest to the sum as it stands, then the last value
            // that takes the sum exactly there: partial - value * d == target.
            const double target = (std::floor(o.partial * 32768.0) + 0.5) / 32768.0;
            double value = 0.0;
            if (!value_with_product(o.partial - target, d, &value) || o.partial - value * d != target)
                continue;
            hs->h[0][o.position] = value;
            int32_t expected[32], got[32], pair0[32], pair1[32];
            window_pcm(hs->h[0], off, expected);
            if (expected[i] == static_cast<int32_t>(std::floor(target * 32768.0 + 0.5)))
                ++at_half;
            vector().synthesis->window_pcm(hs->h[0], off, got);
            vector().synthesis->window_pcm_pair(hs->h[0], hs->h[0], off, pair0, pair1);
            for (int o2 = 0; o2 < 32; ++o2) {
                ASSERT_EQ(got[o2], expected[o2]) << "output " << o2 << ", sum of output " << i << " at a half";
                ASSERT_EQ(pair0[o2], expected[o2]) << "pair, output " << o2 << ", sum of output " << i << " at a half";
            }
        }
    }
    EXPECT_GT(at_half, 40 * 32 / 2) << "too few sums could be placed at a half";
}

// Header words that select every allocation table, one and two channels,
// and joint stereo with bounds below and above the subband limit.
const uint32_t layer_words[] = {
    0xFFFF9000u,  // Layer I, stereo
    0xFFFF90C0u,  // Layer I, single channel
    0xFFFF9050u,  // Layer I, joint stereo, bound 8
    0xFFFDA400u,  // Layer II, stereo, table 27
    0xFFFD80C0u,  // Layer II, single channel, table 30
    0xFFFD4480u,  // Layer II, dual channel, table 8
    0xFFFDA440u,  // Layer II, joint stereo, bound 4, table 27
    0xFFFD4060u,  // Layer II, joint stereo, bound 12 above table 8
    0xFFFD4870u,  // Layer II, joint stereo, bound 16 above table 12
};

// Side information and codes as the readers leave them: allocations within
// the fields' ranges, 63 where nothing is allocated, codes below 2^nb (all
// ones and zero among them), shared allocations in the joint region.
void random_frame(std::mt19937_64& rng, const audio_header& h, frame_work* fw)
{
    const alloc_row* table = h.layer == 2 ? alloc_table_of(&h) : nullptr;
    const int32_t limit = h.layer == 2 ? h.sblimit : 32;
    for (int32_t sb = 0; sb < 32; ++sb) {
        for (int32_t ch = 0; ch < 2; ++ch) {
            int32_t a = 0;
            if (sb < limit && (ch == 0 || sb < h.jsbound)) {
                const int32_t nbal = table ? table[sb][0].bits : 4;
                a = static_cast<int32_t>(rng() % (1u << nbal));
                if (rng() % 4 == 0)
                    a = 0;
            } else if (sb < limit) {
                a = fw->allocation[0][sb];
            }
            fw->allocation[ch][sb] = a;
            int32_t nb = 0;
            if (a)
                nb = table ? code_width_l2(table[sb][a].steps) : a + 1;
            for (int32_t p = 0; p < 3; ++p)
                fw->scalefactor_index[ch][p][sb] = a ? static_cast<int32_t>(rng() % 64) : 63;
            for (int32_t r = 0; r < 3; ++r) {
                uint32_t code = 0;
                if (a) {
                    const uint32_t top = (1u << nb) - 1;
                    const int kind = static_cast<int>(rng() % 8);
                    code = kind == 0 ? top : kind == 1 ? 0 : static_cast<uint32_t>(rng()) & top;
                }
                fw->sample_code[ch][r][sb] = code;
            }
        }
    }
}

// Nothing allocated in subbands `top` to 31 of either channel.
void unallocate_from(int32_t top, frame_work* fw)
{
    for (int32_t ch = 0; ch < 2; ++ch) {
        for (int32_t sb = top; sb < 32; ++sb) {
            fw->allocation[ch][sb] = 0;
            for (int32_t p = 0; p < 3; ++p)
                fw->scalefactor_index[ch][p][sb] = 63;
            for (int32_t r = 0; r < 3; ++r)
                fw->sample_code[ch][r][sb] = 0;
        }
    }
}

// A plan as an earlier frame may have left it, with other widths and a
// higher subband limit: planning a frame overwrites only what it uses.
void stale_plan(std::mt19937_64& rng, requantize_plan* p)
{
    for (int32_t ch = 0; ch < 2; ++ch) {
        for (int32_t sb = 0; sb < 32; ++sb) {
            p->half[ch][sb] = 1 << (rng() % 16);
            p->inv_half[ch][sb] = random_value(rng);
            p->offset[ch][sb] = random_value(rng);
            p->factor[ch][sb] = random_value(rng);
            p->divisor[ch][sb] = random_value(rng);
            for (int32_t part = 0; part < 3; ++part)
                p->scale[ch][part][sb] = random_value(rng);
        }
    }
}

TEST_P(VectorKernels, RequantisationAndScalingGiveThePlainSamples)
{
    std::mt19937_64 rng(13);
    for (uint32_t word : layer_words) {
        SCOPED_TRACE(::testing::Message() << std::hex << "header " << word);
        audio_header h{};
        ASSERT_EQ(parse_frame_header(&h, word, 1), 0);
        set_alloc_table(&h);
        auto expected = std::make_unique<frame_work>();
        auto got = std::make_unique<frame_work>();
        // The later trials allocate nothing from a random subband on, so
        // that the last group a vector kernel forms is cut at every place.
        for (int trial = 0; trial < 60; ++trial) {
            random_frame(rng, h, expected.get());
            if (trial >= 40)
                unallocate_from(static_cast<int32_t>(rng() % 33), expected.get());
            std::memcpy(got.get(), expected.get(), sizeof(frame_work));
            if (trial >= 40)
                stale_plan(rng, &got->plan);
            if (h.layer == 1) {
                plan_requantize_l1(got.get(), h.channels);
            } else {
                plan_requantize_l2(got.get(), h.channels, alloc_table_of(&h), h.sblimit);
                expected->alloc_table = got->alloc_table;
                expected->sblimit = got->sblimit;
            }
            for (int32_t g = 0; g < 12; ++g) {
                if (h.layer == 1) {
                    plain().requantize->requantize_scale_l1(expected.get(), h.channels, g);
                    vector().requantize->requantize_scale_l1(got.get(), h.channels, g);
                } else {
                    plain().requantize->requantize_scale_l2(expected.get(), h.channels, g);
                    vector().requantize->requantize_scale_l2(got.get(), h.channels, g);
                }
            }
            const int32_t slots = h.layer == 1 ? 12 : 36;
            for (int32_t ch = 0; ch < h.channels; ++ch)
                for (int32_t slot = 0; slot < slots; ++slot)
                    ASSERT_EQ(first_difference(expected->subband_samples[ch][slot], got->subband_samples[ch][slot], 32),
                              -1)
                        << "channel " << ch << " slot " << slot << " trial " << trial;
        }
    }
}

// Emission in the middle of a decode call: `written` samples already in
// the caller's buffer and `pending` held back.
struct emission_case {
    int32_t channels;
    uint32_t capacity;  // bytes
    uint32_t written;
    uint32_t pending;
};

TEST_P(VectorKernels, EmissionGivesThePlainBufferAndOverflow)
{
    const emission_case cases[] = {
        {2, 65536, 0, 0},   {1, 65536, 0, 0},   {2, 65536, 32000, 0}, {2, 384, 0, 0},   {2, 383, 0, 0},
        {1, 192, 0, 0},     {2, 100, 0, 0},     {2, 1000, 900, 0},    {1, 1000, 420, 0}, {2, 0, 0, 0},
        {2, 101, 50, 0},    {2, 500, 250, 0},   {2, 8192, 3000, 0},   {1, 4096, 2047, 0}, {2, 4096, 2048, 0},
        {2, 4096, 2048, 5}, {2, 65536, 100, 0}, {1, 3, 1, 0},
    };
    std::mt19937_64 rng(14);
    for (const emission_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.channels << " channels, capacity " << c.capacity << ", written "
                                          << c.written << ", pending " << c.pending);
        for (int trial = 0; trial < 10; ++trial) {
            int32_t block[2][3][32];
            for (auto& ch : block)
                for (auto& row : ch)
                    for (int32_t& v : row) {
                        const int kind = static_cast<int>(rng() % 8);
                        v = kind == 0 ? 32768 : kind == 1 ? -32769 : kind == 2 ? 32767 : kind == 3 ? -32768
                                                                                      : static_cast<int32_t>(rng() % 90001) - 45000;
                    }
            // The held-back PCM and the count of stored samples, as a decode
            // call leaves them.
            struct emission_state {
                pcm_overflow held;
                uint32_t samples_written;
            };
            auto plain_d = std::make_unique<emission_state>();
            auto vector_d = std::make_unique<emission_state>();
            std::vector<int16_t> plain_pcm(40000, 0x5A5A), vector_pcm(40000, 0x5A5A);
            for (emission_state* d : {plain_d.get(), vector_d.get()}) {
                std::memset(d->held.overflow_buffer, 0, sizeof d->held.overflow_buffer);
                d->held.overflow_write_pos = d->held.overflow_buffer;
                d->samples_written = c.written;
                for (uint32_t i = 0; i < c.pending; ++i)
                    *d->held.overflow_write_pos++ = static_cast<int16_t>(i);
                d->held.overflow_pending = c.pending;
            }
            plain().synthesis->emit_pcm(&plain_d->held, &plain_d->samples_written, c.channels, 3, block,
                                        plain_pcm.data() + 1, c.capacity);
            vector().synthesis->emit_pcm(&vector_d->held, &vector_d->samples_written, c.channels, 3, block,
                                         vector_pcm.data() + 1, c.capacity);
            ASSERT_EQ(vector_d->samples_written, plain_d->samples_written);
            ASSERT_EQ(vector_d->held.overflow_pending, plain_d->held.overflow_pending);
            ASSERT_EQ(vector_d->held.overflow_write_pos - vector_d->held.overflow_buffer,
                      plain_d->held.overflow_write_pos - plain_d->held.overflow_buffer);
            ASSERT_TRUE(vector_pcm == plain_pcm) << "caller's buffer";
            ASSERT_EQ(std::memcmp(vector_d->held.overflow_buffer, plain_d->held.overflow_buffer,
                                  sizeof plain_d->held.overflow_buffer),
                      0)
                << "overflow buffer";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, VectorKernels, ::testing::Values(code_path_sse2, code_path_avx2, code_path_avx512),
                         code_path_test_name);

}  // namespace
