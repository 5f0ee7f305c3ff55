// The four Layer II allocation tables and the requantisation constants,
// entry by entry against the standard's tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layers/alloc_tables.h"

namespace {

// What a number of steps stands for, the same in every table and row, with
// C and D as printed (eleven decimals, C cut off rather than rounded).
struct quantisation {
    int steps, bits, grouping, quant_class;
    double c, d;
};

const quantisation quantisations[17] = {
    {3, 5, 1, 0, 1.33333333333, 0.5},
    {5, 7, 1, 1, 1.6, 0.5},
    {7, 3, 3, 2, 1.14285714286, 0.25},
    {9, 10, 1, 3, 1.77777777777, 0.5},
    {15, 4, 3, 4, 1.06666666666, 0.125},
    {31, 5, 3, 5, 1.03225806452, 0.0625},
    {63, 6, 3, 6, 1.01587301587, 0.03125},
    {127, 7, 3, 7, 1.00787401575, 0.015625},
    {255, 8, 3, 8, 1.00392156863, 0.0078125},
    {511, 9, 3, 9, 1.00195694716, 0.00390625},
    {1023, 10, 3, 10, 1.00097751711, 0.001953125},
    {2047, 11, 3, 11, 1.00048851979, 0.0009765625},
    {4095, 12, 3, 12, 1.00024420024, 0.00048828125},
    {8191, 13, 3, 13, 1.00012208522, 0.00024414063},
    {16383, 14, 3, 14, 1.00006103888, 0.00012207031},
    {32767, 15, 3, 15, 1.00003051851, 0.00006103516},
    {65535, 16, 3, 16, 1.00001525902, 0.00003051758},
};

const quantisation* quantisation_of(int steps)
{
    for (const quantisation& q : quantisations)
        if (q.steps == steps)
            return &q;
    return nullptr;
}

// Subbands first..last of a table: nbal, and the steps of allocation index
// 1 onwards.
struct row_range {
    int first, last, nbal;
    std::vector<int> steps;
};

struct table_case {
    const char* name;
    const alloc_row* table;
    int sblimit;
    std::vector<row_range> ranges;  // covering subbands 0 to 31
};

const std::vector<int> steps_27_low = {3, 7, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383, 32767, 65535};
const std::vector<int> steps_27_mid = {3, 5, 7, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 65535};
const std::vector<int> steps_27_high = {3, 5, 7, 9, 15, 31, 65535};
const std::vector<int> steps_27_top = {3, 5, 65535};
const std::vector<int> steps_8_low = {3, 5, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383, 32767};
const std::vector<int> steps_8_high = {3, 5, 9, 15, 31, 63, 127};

const table_case table_cases[] = {
    {"alloc_table_27", alloc_table_27, 27,
     {{0, 2, 4, steps_27_low}, {3, 10, 4, steps_27_mid}, {11, 22, 3, steps_27_high}, {23, 26, 2, steps_27_top},
      {27, 31, 0, {}}}},
    {"alloc_table_30", alloc_table_30, 30,
     {{0, 2, 4, steps_27_low}, {3, 10, 4, steps_27_mid}, {11, 22, 3, steps_27_high}, {23, 29, 2, steps_27_top},
      {30, 31, 0, {}}}},
    {"alloc_table_8", alloc_table_8, 8, {{0, 1, 4, steps_8_low}, {2, 7, 3, steps_8_high}, {8, 31, 0, {}}}},
    {"alloc_table_12", alloc_table_12, 12, {{0, 1, 4, steps_8_low}, {2, 11, 3, steps_8_high}, {12, 31, 0, {}}}},
};

void PrintTo(const table_case& c, std::ostream* os)
{
    *os << c.name;
}

class AllocTable : public ::testing::TestWithParam<table_case> {};

// Entry 0 of a row holds nbal; every index an nbal-bit field can carry has
// the listed quantisation; everything above, and every row from the
// subband limit on, is zero.
TEST_P(AllocTable, EveryEntryMatchesTheStandardTable)
{
    const table_case& c = GetParam();
    int covered = 0;
    for (const row_range& range : c.ranges) {
        ASSERT_EQ(range.first, covered) << "ranges cover every subband once";
        ASSERT_EQ(range.steps.size(), range.nbal ? (1u << range.nbal) - 1 : 0u);
        covered = range.last + 1;
        for (int sb = range.first; sb <= range.last; ++sb) {
            const alloc_row& row = c.table[sb];
            SCOPED_TRACE("subband " + std::to_string(sb));
            EXPECT_EQ(sb < c.sblimit, range.nbal != 0);
            EXPECT_EQ(row[0].steps, 0);
            EXPECT_EQ(row[0].bits, range.nbal) << "nbal";
            EXPECT_EQ(row[0].grouping, 0);
            EXPECT_EQ(row[0].quant_class, 0);
            for (int index = 1; index < 16; ++index) {
                SCOPED_TRACE("allocation index " + std::to_string(index));
                const alloc_entry& e = row[index];
                if (static_cast<size_t>(index) <= range.steps.size()) {
                    const quantisation* q = quantisation_of(range.steps[static_cast<size_t>(index) - 1]);
                    ASSERT_NE(q, nullptr);
                    EXPECT_EQ(e.steps, q->steps);
                    EXPECT_EQ(e.bits, q->bits);
                    EXPECT_EQ(e.grouping, q->grouping);
                    EXPECT_EQ(e.quant_class, q->quant_class);
                } else {
                    EXPECT_EQ(e.steps | e.bits | e.grouping | e.quant_class, 0);
                }
            }
        }
    }
    EXPECT_EQ(covered, 32);
}

INSTANTIATE_TEST_SUITE_P(Tables, AllocTable, ::testing::ValuesIn(table_cases),
                         [](const ::testing::TestParamInfo<table_case>& info) { return std::string(info.param.name); });

// The requantisation constants are the printed figures exactly, not values
// computed from the number of steps.
TEST(AllocTables, RequantisationConstantsAreThePrintedFigures)
{
    for (const quantisation& q : quantisations) {
        SCOPED_TRACE("steps " + std::to_string(q.steps));
        EXPECT_EQ(quant_class_c[q.quant_class], q.c);
        EXPECT_EQ(quant_class_d[q.quant_class], q.d);
    }
}

}  // namespace
