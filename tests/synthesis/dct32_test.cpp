// SPDX-License-Identifier: BSD-2-Clause
// The process-wide trigonometric tables and the 32-point DCT.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "support/decoder.h"
#include "synthesis/exact_cosine.h"
#include "synthesis/dct32.h"
#include "synthesis/trig_tables.h"

using namespace testing_support;

namespace {

// The transform's closed form, block[j] = sum x[k] cos(j (2k + 1) pi / 64).
std::vector<long double> closed_form_dct(const double* x)
{
    // The argument j * (2k + 1) reaches 31 * 63 = 1953, which cos_pi_64 reduces to 33 before
    // taking the cosine. Long double keeps the rounding of this plain sum from blurring the
    // comparison where that type is wider than double.
    std::vector<long double> y(32, 0.0L);
    for (int j = 0; j < 32; ++j)
        for (int k = 0; k < 32; ++k)
            y[j] += static_cast<long double>(x[k]) * cos_pi_64(j * (2 * k + 1));
    return y;
}

// A snapshot of the global tables. All 16 pair slots are copied, not just the ones in use, so a
// stray write behind the last pair shows too.
struct table_copy {
    double cos_values[32];
    double sin_values[32];
    bitrev_pair pairs[16];
    int32_t pair_count;
    int32_t rev4[8];

    // Reads the tables without a lock, so it is called only while no other thread of the test
    // runs: before the first starts and after the last is joined.
    static table_copy now()
    {
        table_copy t;
        std::memset(static_cast<void*>(&t), 0, sizeof t);  // padding too: copies are compared bytewise
        std::memcpy(t.cos_values, cos_table, sizeof t.cos_values);
        std::memcpy(t.sin_values, sin_table, sizeof t.sin_values);
        std::memcpy(t.pairs, bitrev_pairs, sizeof t.pairs);
        t.pair_count = bitrev_pair_count;
        std::memcpy(t.rev4, bitrev4_table, sizeof t.rev4);
        return t;
    }

    bool operator==(const table_copy& o) const
    {
        return std::memcmp(this, &o, sizeof *this) == 0;
    }
};

TEST(TrigTables, HoldTheAnglesAndTheBitReversalSwaps)
{
    init_trig_tables();
    // atan2(1, 1) is pi / 4, so the step is pi / 64. The comparisons below are exact: the tables
    // must hold the very doubles that these calls give.
    const double step = std::atan2(1.0, 1.0) * 0.0625;
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(cos_table[i], std::cos(i * step)) << i;
        EXPECT_EQ(sin_table[i], std::sin(i * step)) << i;
    }
    // Swaps for reversing five-bit indices: 20 is 10100 and goes with 00101, which is 5. Eight of
    // the 32 indices read the same both ways and need no swap, which leaves 24 / 2 = 12 pairs,
    // each listed once with the larger index first.
    const bitrev_pair expected[12] = {{16, 1}, {8, 2},   {24, 3},  {20, 5},  {12, 6},  {28, 7},
                                      {18, 9}, {26, 11}, {22, 13}, {30, 15}, {25, 19}, {29, 23}};
    ASSERT_EQ(bitrev_pair_count, 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(bitrev_pairs[i].first, expected[i].first) << i;
        EXPECT_EQ(bitrev_pairs[i].second, expected[i].second) << i;
    }
    // Four-bit reversals of 0 to 7: 3 is 0011 and becomes 1100, which is 12.
    const int32_t rev4[8] = {0, 8, 4, 12, 2, 10, 6, 14};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(bitrev4_table[i], rev4[i]) << i;
}

// Creations on several threads while others transform: every transform must
// see the final tables, and the tables must end as they began.
TEST(TrigTables, ConcurrentCreationsLeaveTransformsUndisturbed)
{
    // This test does not call init_trig_tables itself; it relies on this first creation to have
    // the tables filled before they are copied and used.
    decoder_ptr first = new_reset_decoder();
    const table_copy before = table_copy::now();

    double input[32];
    for (int k = 0; k < 32; ++k)
        input[k] = std::sin(0.37 * k + 0.1) - 0.25;
    double expected[32];
    std::memcpy(expected, input, sizeof input);
    // The expected block comes from dct32 itself, so the threads check that results stay the same,
    // not that they are accurate; the closed-form test below covers accuracy.
    dct32(32, expected);

    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &wrong]() {
            for (int i = 0; i < 300; ++i) {
                decoder_ptr d = new_reset_decoder();
                if (!d)
                    ++wrong[t];
            }
        });
    }
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &wrong, &input, &expected]() {
            for (int i = 0; i < 20000; ++i) {
                double block[32];
                std::memcpy(block, input, sizeof block);
                dct32(32, block);
                // Bytewise, so even a changed last bit or a zero of the other sign counts as
                // wrong.
                if (std::memcmp(block, expected, sizeof block) != 0)
                    ++wrong[t];
            }
        });
    }
    // The counters and the tables may be read only once all threads have ended.
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
    EXPECT_TRUE(table_copy::now() == before);
    EXPECT_EQ(bitrev_pair_count, 12);
}

TEST(Dct32, BlockOfZerosStaysZeros)
{
    init_trig_tables();
    double block[32] = {};
    dct32(32, block);
    for (int j = 0; j < 32; ++j)
        EXPECT_EQ(block[j], 0.0) << j;
}

TEST(Dct32, EqualValuesGiveTheirSumInElementZeroAndExactZerosElsewhere)
{
    init_trig_tables();
    for (double c : {1.0, -0.75, 3.0e-3, 12345.5}) {
        double block[32];
        for (double& v : block)
            v = c;
        dct32(32, block);
        // Exact equality is fair here: 32 is a power of two, so 32 * c only changes the exponent
        // and does not round, even for 3.0e-3, which has no exact double.
        EXPECT_EQ(block[0], 32.0 * c) << c;
        for (int j = 1; j < 32; ++j)
            EXPECT_EQ(block[j], 0.0) << "c " << c << " element " << j;
    }
}

TEST(Dct32, UnitImpulseGivesOneCosineColumn)
{
    init_trig_tables();
    for (int k = 0; k < 32; ++k) {
        double block[32] = {};
        block[k] = 1.0;
        dct32(32, block);
        // Row 0 of the transform has cosine 1 for every k, so the impulse must come through
        // unrounded.
        EXPECT_EQ(block[0], 1.0) << k;
        // cos((2k + 1) pi / 4) is +sqrt(1/2) for k = 0, 3, 4, 7, ... and
        // -sqrt(1/2) for k = 1, 2, 5, 6, ...
        const double half_root = ((k + 1) / 2) % 2 == 0 ? 0.7071067811865476 : -0.7071067811865476;
        // The integer division picks the sign: k = 1 gives 2 / 2 = 1, odd, so minus; k = 3 gives 4
        // / 2 = 2, even, so plus.
        EXPECT_EQ(block[16], half_root) << k;
        for (int j = 0; j < 32; ++j)
            EXPECT_NEAR(block[j], static_cast<double>(cos_pi_64(j * (2 * k + 1))), 5e-14) << k << " " << j;
    }
}

TEST(Dct32, RandomBlocksMatchTheClosedForm)
{
    init_trig_tables();
    // A fixed seed, so that a failing trial comes back on the next run with the same library.
    std::mt19937_64 rng(20240611);
    for (int trial = 0; trial < 500; ++trial) {
        // Magnitudes from tiny to large: the bound is relative.
        const double magnitude = std::ldexp(1.0, static_cast<int>(rng() % 40) - 20);
        // The magnitude is a power of two from 2^-20 to 2^19.
        std::uniform_real_distribution<double> value(-magnitude, magnitude);
        double block[32];
        double largest = 0.0;
        for (double& v : block) {
            v = value(rng);
            largest = std::fmax(largest, std::fabs(v));
        }
        // Must come before dct32, which overwrites the block in place.
        const std::vector<long double> y = closed_form_dct(block);
        dct32(32, block);
        // The bound grows with the block's largest input: 1024 allows an error of 5.12e-11.
        for (int j = 0; j < 32; ++j)
            ASSERT_NEAR(block[j], static_cast<double>(y[j]), 5e-14 * largest) << "trial " << trial << " element " << j;
    }
}

}  // namespace
