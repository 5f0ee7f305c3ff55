// SPDX-License-Identifier: BSD-2-Clause
// Requantisation of both layers, and the Layer II tables behind it.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "layers/alloc_tables.h"
#include "layers/frame_work.h"
#include "layers/layer1.h"
#include "layers/layer2.h"
#include "support/decoder.h"

using namespace testing_support;

namespace {

// One sample to requantise. Allocation index a stands for codewords of a + 1 bits, so `code`
// ranges from 0 to 2^(a+1) - 1: index 1 has the codes 0 to 3, index 15 the codes 0 to 0xFFFF.
struct l1_code {
    int32_t allocation;
    uint32_t code;
};

// Requantises the codes through requantize_l1 of a single-channel frame, 32
// subbands at a time.
std::vector<double> requantize_through_l1(const std::vector<l1_code>& codes)
{
    decoder_ptr d = new_reset_decoder();
    set_first_header(d.get(), 0xFFFF90C0u);
    std::vector<double> values;
    auto fw = std::make_unique<frame_work>();
    // Code number first + i travels in subband i. The working memory is cleared for every batch,
    // so in a short last batch the subbands from n on have allocation 0 and keep nothing from the
    // batch before.
    for (size_t first = 0; first < codes.size(); first += 32) {
        std::memset(fw.get(), 0, sizeof *fw);
        const size_t n = std::min<size_t>(32, codes.size() - first);
        for (size_t i = 0; i < n; ++i) {
            fw->allocation[0][i] = codes[first + i].allocation;
            fw->sample_code[0][0][i] = codes[first + i].code;
        }
        requantize_l1(d->audio_header.channels, fw->allocation, fw->sample_code, fw->subband_samples, 0);
        // Only the n subbands in use are appended, which keeps values[i] the result of codes[i];
        // the callers rely on that.
        values.insert(values.end(), fw->subband_samples[0][0], fw->subband_samples[0][0] + n);
    }
    return values;
}

TEST(RequantizeL1, GivesTheReferenceValues)
{
    // Index 1 has 2-bit codes and the divisor 3, so code 0 gives 2 * (0 - 2 + 1) / 3 = -2/3 and
    // code 1 gives 0. The code of all ones lands above 1.0: 4/3 here and 65536/65535 for 16 bits.
    const struct {
        int32_t allocation;
        uint32_t code;
        double value;
    } cases[] = {
        {1, 0, -0.6666666666666666},     {1, 1, 0.0},
        {1, 2, 0.6666666666666666},      {1, 3, 1.3333333333333333},
        {15, 0, -0.9999847409781033},    {15, 0x7FFF, 0.0},
        {15, 0x8000, 3.0518043793392844e-05}, {15, 0xFFFF, 1.0000152590218967},
    };
    std::vector<l1_code> codes;
    for (const auto& c : cases)
        codes.push_back({c.allocation, c.code});
    const std::vector<double> values = requantize_through_l1(codes);
    for (size_t i = 0; i < codes.size(); ++i)
        EXPECT_EQ(values[i], cases[i].value) << "allocation " << cases[i].allocation << " code " << cases[i].code;
}

// The value is 2 (code - 2^(nb-1) + 1) / (2^nb - 1) exactly before its one
// rounding, so every code gives the correctly rounded quotient of those two
// integers. A factor 2^nb / (2^nb - 1) taken from a table would not.
TEST(RequantizeL1, EveryCodeGivesTheCorrectlyRoundedQuotient)
{
    std::mt19937_64 rng(3);
    std::vector<l1_code> codes;
    for (int32_t a = 1; a <= 15; ++a) {
        const uint32_t count = 1u << (a + 1);
        // Indices 1 to 11 have at most 4096 codes and are tested in full; from index 12 on, with
        // 8192 codes, a sample is taken.
        if (count <= 4096) {
            for (uint32_t code = 0; code < count; ++code)
                codes.push_back({a, code});
        } else {
            // The two ends of the range, the code that gives 0.0 (count / 2 - 1) and the two
            // smallest positive values are always included; the random codes fill in the rest.
            for (uint32_t code : {0u, 1u, count / 2 - 1, count / 2, count / 2 + 1, count - 1})
                codes.push_back({a, code});
            for (int i = 0; i < 2000; ++i)
                codes.push_back({a, static_cast<uint32_t>(rng() % count)});
        }
    }
    const std::vector<double> values = requantize_through_l1(codes);
    for (size_t i = 0; i < codes.size(); ++i) {
        const int64_t steps = int64_t{1} << (codes[i].allocation + 1);
        // The code is widened to a signed type before the subtraction, since the numerator may be
        // negative: 2 * 0 - 4 + 2 = -2 for index 1, code 0. Both integers are far below 2^53 and
        // convert exactly, so the division is the only rounding.
        const double exact = static_cast<double>(2 * static_cast<int64_t>(codes[i].code) - steps + 2) /
                             static_cast<double>(steps - 1);
        ASSERT_EQ(values[i], exact) << "allocation " << codes[i].allocation << " code " << codes[i].code;
    }
}

// Subband 3 of table 27 offers every number of steps from 3 to 8191, and 65535.
int32_t allocation_with_steps(int32_t steps)
{
    // The search starts at 1 because entry 0 stands for no allocation. 15 steps give index 5,
    // 65535 steps index 15.
    for (int32_t i = 1; i < 16; ++i)
        if (alloc_table_27[3][i].steps == steps)
            return i;
    // ADD_FAILURE records the failure and carries on; the fatal macros return void and would not
    // compile in a function with a result.
    ADD_FAILURE() << "no entry with " << steps << " steps";
    return 0;
}

TEST(RequantizeL2, GivesTheReferenceValuesWithThePrintedConstants)
{
    // The expected values are C * (s + D), where s is the code as a fraction from -1 up. For 15
    // steps, code 15: s = -1 + 15/8 = 0.875, D = 0.125, C = 1.06666666666. With 65535 steps the
    // middle code 0x7FFF gives about 1.9e-12 and not 0.0, because D is a rounded decimal and does
    // not cancel -2^-15 completely.
    const struct {
        int32_t steps;
        uint32_t code;
        double value;
    } cases[] = {
        {3, 0, -0.666666666665},     {3, 1, 0.0},     {3, 2, 0.666666666665},
        {5, 0, -0.8},                {5, 1, -0.4},    {5, 2, 0.0},
        {5, 3, 0.4},                 {5, 4, 0.8},     {9, 0, -0.888888888885},
        {9, 4, 0.0},                 {9, 8, 0.888888888885},
        {15, 15, 1.06666666666},     {65535, 0x7FFF, 1.8750286099466222e-12},
        {65535, 0xFFFF, 1.000015259021875},
    };
    decoder_ptr d = new_reset_decoder();
    set_first_header(d.get(), 0xFFFD64C0u);  // single channel, table 27
    // allocation_with_steps searches table 27, so its index means the wanted steps only if the
    // header selects that table.
    ASSERT_EQ(d->audio_header.sblimit, 27);
    auto fw = std::make_unique<frame_work>();
    for (const auto& c : cases) {
        std::memset(fw.get(), 0, sizeof *fw);
        fw->allocation[0][3] = allocation_with_steps(c.steps);
        for (int row = 0; row < 3; ++row)
            fw->sample_code[0][row][3] = c.code;
        // Granule 5 fills the time slots 3 * 5 to 3 * 5 + 2, one for each row of codes; a granule
        // other than 0 puts that offset to the test.
        requantize_l2(alloc_table_of(&d->audio_header), d->audio_header.sblimit, d->audio_header.channels, fw->allocation, fw->sample_code, fw->subband_samples, 5);
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(fw->subband_samples[0][15 + row][3], c.value) << c.steps << " steps, code " << c.code;
    }
}

// The four tables, row by row: the width of the allocation field and the
// steps of every allocation index it can carry.
TEST(AllocTables, RowsHoldThePrintedWidthsAndSteps)
{
    // Element i - 1 of a list is the number of steps of allocation index i. A field of nbal bits
    // carries 2^nbal - 1 indices besides 0, hence lists of 15, 7 and 3.
    const std::vector<int32_t> low_27 = {3, 7, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383, 32767, 65535};
    const std::vector<int32_t> mid_27 = {3, 5, 7, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 65535};
    const std::vector<int32_t> high_27 = {3, 5, 7, 9, 15, 31, 65535};
    const std::vector<int32_t> top_27 = {3, 5, 65535};
    const std::vector<int32_t> low_8 = {3, 5, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383, 32767};
    const std::vector<int32_t> high_8 = {3, 5, 9, 15, 31, 63, 127};
    const std::vector<int32_t> low_lsf = {3, 5, 7, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383};
    const std::vector<int32_t> top_lsf = {3, 5, 9};
    const std::vector<int32_t> none;
    // Both ends of a range are inclusive, and the ranges of each table cover subbands 0 to 31
    // without a gap. Rows from the table's limit on have a field width of 0 and no steps.
    const struct {
        const char* name;
        const alloc_row* table;
        int first;
        int last;
        int32_t nbal;
        const std::vector<int32_t>* steps;
    } ranges[] = {
        {"27", alloc_table_27, 0, 2, 4, &low_27},    {"27", alloc_table_27, 3, 10, 4, &mid_27},
        {"27", alloc_table_27, 11, 22, 3, &high_27}, {"27", alloc_table_27, 23, 26, 2, &top_27},
        {"27", alloc_table_27, 27, 31, 0, &none},    {"30", alloc_table_30, 0, 2, 4, &low_27},
        {"30", alloc_table_30, 3, 10, 4, &mid_27},   {"30", alloc_table_30, 11, 22, 3, &high_27},
        {"30", alloc_table_30, 23, 29, 2, &top_27},  {"30", alloc_table_30, 30, 31, 0, &none},
        {"8", alloc_table_8, 0, 1, 4, &low_8},       {"8", alloc_table_8, 2, 7, 3, &high_8},
        {"8", alloc_table_8, 8, 31, 0, &none},       {"12", alloc_table_12, 0, 1, 4, &low_8},
        {"12", alloc_table_12, 2, 11, 3, &high_8},   {"12", alloc_table_12, 12, 31, 0, &none},
        {"lsf", alloc_table_lsf, 0, 3, 4, &low_lsf}, {"lsf", alloc_table_lsf, 4, 10, 3, &high_8},
        {"lsf", alloc_table_lsf, 11, 29, 2, &top_lsf}, {"lsf", alloc_table_lsf, 30, 31, 0, &none},
    };
    for (const auto& r : ranges) {
        for (int sb = r.first; sb <= r.last; ++sb) {
            SCOPED_TRACE(::testing::Message() << "table " << r.name << " subband " << sb);
            const alloc_entry& zero = r.table[sb][0];
            EXPECT_EQ(zero.steps, 0);
            // In entry 0 `bits` is the width of the allocation field itself; in the other entries
            // it is the width of a codeword.
            EXPECT_EQ(zero.bits, r.nbal);
            EXPECT_EQ(zero.grouping, 0);
            EXPECT_EQ(zero.quant_class, 0);
            for (int i = 1; i < 16; ++i) {
                // Indices that the field is too narrow to carry must be zero, such as 8 to 15 in a
                // row with a 3-bit field.
                const int32_t expected = static_cast<size_t>(i) <= r.steps->size() ? (*r.steps)[i - 1] : 0;
                EXPECT_EQ(r.table[sb][i].steps, expected) << "index " << i;
                if (expected == 0) {
                    EXPECT_EQ(r.table[sb][i].bits, 0) << "index " << i;
                }
            }
        }
    }
}

// Every entry follows from its steps alone: codeword width, grouping (only
// 3, 5 and 9 steps are grouped) and the row of C and D, as printed.
TEST(AllocTables, EntriesFollowFromTheirStepsWithThePrintedConstants)
{
    // The position in this list is the quant_class that an entry must hold. `grouping` is the
    // number of codewords per granule and subband: 15 steps take three of 4 bits, while 9 steps
    // pack 9^3 = 729 combinations into one of 10 bits.
    const struct {
        int32_t steps;
        int32_t bits;
        int32_t grouping;
        double c;
        double d;
    } classes[17] = {
        {3, 5, 1, 1.33333333333, 0.5},          {5, 7, 1, 1.6, 0.5},
        {7, 3, 3, 1.14285714286, 0.25},         {9, 10, 1, 1.77777777777, 0.5},
        {15, 4, 3, 1.06666666666, 0.125},       {31, 5, 3, 1.03225806452, 0.0625},
        {63, 6, 3, 1.01587301587, 0.03125},     {127, 7, 3, 1.00787401575, 0.015625},
        {255, 8, 3, 1.00392156863, 0.0078125},  {511, 9, 3, 1.00195694716, 0.00390625},
        {1023, 10, 3, 1.00097751711, 0.001953125}, {2047, 11, 3, 1.00048851979, 0.0009765625},
        {4095, 12, 3, 1.00024420024, 0.00048828125}, {8191, 13, 3, 1.00012208522, 0.00024414063},
        {16383, 14, 3, 1.00006103888, 0.00012207031}, {32767, 15, 3, 1.00003051851, 0.00006103516},
        {65535, 16, 3, 1.00001525902, 0.00003051758},
    };
    for (int q = 0; q < 17; ++q) {
        // Compared exactly with the decimal literals: a C computed as 16.0 / 15 would differ from
        // 1.06666666666 and fail.
        EXPECT_EQ(quant_class_c[q], classes[q].c) << q;
        EXPECT_EQ(quant_class_d[q], classes[q].d) << q;
    }
    for (const alloc_row* table : {alloc_table_27, alloc_table_30, alloc_table_8, alloc_table_12, alloc_table_lsf}) {
        for (int sb = 0; sb < 32; ++sb) {
            for (int i = 1; i < 16; ++i) {
                const alloc_entry& e = table[sb][i];
                if (e.steps == 0)
                    continue;
                int q = 0;
                // The bound is tested first, so the search never reads past the list; q is 17 when
                // nothing matches, and the assertion then stops before q is used as an index.
                while (q < 17 && classes[q].steps != e.steps)
                    ++q;
                ASSERT_LT(q, 17) << "unknown steps " << e.steps;
                EXPECT_EQ(e.quant_class, q) << e.steps;
                EXPECT_EQ(e.bits, classes[q].bits) << e.steps;
                EXPECT_EQ(e.grouping, classes[q].grouping) << e.steps;
            }
        }
    }
}

}  // namespace
