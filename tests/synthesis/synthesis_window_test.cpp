// SPDX-License-Identifier: BSD-2-Clause
// The compiled synthesis window against its printed figures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/test_files.h"
#include "synthesis/synthesis_window.h"

using namespace testing_support;

namespace {

// The table file holds one index and one figure per line, with indices counting up from 0. Without
// the file the test is skipped, not failed.
TEST(SynthesisWindow, EqualsTheNearestDoublesToThePrintedFigures)
{
    FILE* f = std::fopen(window_table_path().c_str(), "r");
    if (!f)
        GTEST_SKIP() << "window table not found at " << window_table_path();
    int lines = 0;
    int index;
    char figure[64];
    while (std::fscanf(f, "%d %63s", &index, figure) == 2) {
        ASSERT_EQ(index, lines) << "figures out of order";
        // strtod rounds to the nearest double, as the compiler does with the
        // table's literals.
        EXPECT_EQ(synthesis_window[index], std::strtod(figure, nullptr)) << "D[" << index << "] printed " << figure;
        ++lines;
    }
    std::fclose(f);
    // The loop ends at the first line that does not parse, so this count is what catches a table
    // that is cut short or malformed.
    EXPECT_EQ(lines, 512);
}

TEST(SynthesisWindow, HasItsZeroAndSymmetries)
{
    EXPECT_EQ(synthesis_window[0], 0.0);
    // Index 0 has no partner within the table, so the mirroring starts at 1. Values at multiples
    // of 64 equal their mirror image and the others change sign: entry 1 is -0.000015259 and entry
    // 511 is 0.000015259.
    for (int i = 1; i < 512; ++i) {
        EXPECT_NE(synthesis_window[i], 0.0) << i;
        const double mirrored = i % 64 == 0 ? synthesis_window[i] : -synthesis_window[i];
        EXPECT_EQ(synthesis_window[512 - i], mirrored) << i;
    }
}

TEST(SynthesisWindow, KeepsTheFiguresAsPrintedRatherThanTheirBinaryFractions)
{
    const struct {
        int index;
        double printed;
    } rows[] = {{1, -0.000015259},  {32, -0.000442505}, {64, 0.003250122}, {196, 0.057617187},
                {255, -1.144287109}, {256, 1.144989014}, {316, -0.057617187}, {511, 0.000015259}};
    for (const auto& r : rows)
        EXPECT_EQ(synthesis_window[r.index], r.printed) << r.index;
    // 1/65536 is 0.0000152587890625, which the printed figure rounds to 0.000015259. The exact
    // comparison tells the two apart, so a table recomputed from such fractions fails here.
    EXPECT_NE(synthesis_window[1], -1.0 / 65536.0);
    EXPECT_NE(synthesis_window[196], 3776.0 / 65536.0);
}

}  // namespace
