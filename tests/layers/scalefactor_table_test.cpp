// SPDX-License-Identifier: BSD-2-Clause
// The scalefactor table against its rule, checked in exact integer
// arithmetic: entry i is 2^(1 - i/3) rounded half up to fourteen decimals,
// stored as the double nearest to that decimal figure; entry 63 is 1e-20.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "layers/scalefactor_table.h"

namespace {

// Just enough of an unsigned big integer for the check: products, powers of
// two and sums compared exactly.
struct big_unsigned {
    std::vector<uint32_t> limbs;  // least significant first

    static big_unsigned of(uint64_t v)
    {
        big_unsigned b;
        while (v) {
            b.limbs.push_back(static_cast<uint32_t>(v));
            v >>= 32;
        }
        return b;
    }

    void trim()
    {
        while (!limbs.empty() && limbs.back() == 0)
            limbs.pop_back();
    }
};

big_unsigned operator*(const big_unsigned& a, const big_unsigned& b)
{
    big_unsigned r;
    r.limbs.assign(a.limbs.size() + b.limbs.size(), 0);
    for (size_t i = 0; i < a.limbs.size(); ++i) {
        uint64_t carry = 0;
        for (size_t j = 0; j < b.limbs.size(); ++j) {
            const uint64_t t = uint64_t{a.limbs[i]} * b.limbs[j] + r.limbs[i + j] + carry;
            r.limbs[i + j] = static_cast<uint32_t>(t);
            carry = t >> 32;
        }
        r.limbs[i + b.limbs.size()] = static_cast<uint32_t>(carry);
    }
    r.trim();
    return r;
}

big_unsigned operator+(const big_unsigned& a, const big_unsigned& b)
{
    big_unsigned r;
    uint64_t carry = 0;
    for (size_t i = 0; i < std::max(a.limbs.size(), b.limbs.size()); ++i) {
        const uint64_t t = uint64_t{i < a.limbs.size() ? a.limbs[i] : 0u} + (i < b.limbs.size() ? b.limbs[i] : 0u) + carry;
        r.limbs.push_back(static_cast<uint32_t>(t));
        carry = t >> 32;
    }
    r.limbs.push_back(static_cast<uint32_t>(carry));
    r.trim();
    return r;
}

big_unsigned power_of(uint64_t base, int exponent)
{
    big_unsigned r = big_unsigned::of(1);
    for (int i = 0; i < exponent; ++i)
        r = r * big_unsigned::of(base);
    return r;
}

// -1, 0 or 1 as a is below, equal to or above b.
int compare(const big_unsigned& a, const big_unsigned& b)
{
    if (a.limbs.size() != b.limbs.size())
        return a.limbs.size() < b.limbs.size() ? -1 : 1;
    for (size_t i = a.limbs.size(); i-- > 0;)
        if (a.limbs[i] != b.limbs[i])
            return a.limbs[i] < b.limbs[i] ? -1 : 1;
    return 0;
}

// The fourteen-decimal figure of 2^(1 - i/3) times 10^14, rounded half up:
// the largest N with N - 1/2 <= 10^14 x. Cubing both sides (x^3 = 2^(3 - i))
// and doubling: (2N - 1)^3 2^(i - 3) <= 8 10^42 for i >= 3, and
// (2N - 1)^3 <= 8 10^42 2^(3 - i) below.
uint64_t printed_figure(int i)
{
    const big_unsigned left_scale = power_of(2, i > 3 ? i - 3 : 0);
    const big_unsigned right = big_unsigned::of(8) * power_of(10, 42) * power_of(2, i < 3 ? 3 - i : 0);
    auto holds = [&](uint64_t n) {
        const big_unsigned odd = big_unsigned::of(2 * n - 1);
        return compare(odd * odd * odd * left_scale, right) <= 0;
    };
    uint64_t low = 1;                  // holds for every entry
    uint64_t high = 300000000000000;   // 3.0, above every entry
    while (high - low > 1) {
        const uint64_t mid = low + (high - low) / 2;
        (holds(mid) ? low : high) = mid;
    }
    return low;
}

// Whether `value` is the double nearest to n / 10^k, from its bits alone:
// value = M 2^E, and with everything scaled by 4 10^k 2^-E the distance to
// n / 10^k must be within half the gap to either neighbour (a quarter of an
// ulp below a power of two, where the gap below is half as wide).
bool is_nearest_double(double value, uint64_t n, int k)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int raw_exponent = static_cast<int>((bits >> 52) & 0x7FF);
    if (bits >> 63 || raw_exponent == 0 || raw_exponent == 0x7FF)
        return false;  // the table holds positive normal numbers only
    const uint64_t m = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    const int e = raw_exponent - 1075;
    if (e >= 0)
        return false;  // every entry is below 2^53
    const big_unsigned ten_k = power_of(10, k);
    const big_unsigned x = big_unsigned::of(4 * m) * ten_k;
    const big_unsigned y = big_unsigned::of(4) * big_unsigned::of(n) * power_of(2, -e);
    const big_unsigned up = big_unsigned::of(2) * ten_k;
    const big_unsigned down = m == (uint64_t{1} << 52) ? ten_k : up;
    const int below = compare(x, y + down);  // x - down <= y
    const int above = compare(y, x + up);    // y <= x + up
    const bool even = (m & 1) == 0;
    return (below < 0 || (below == 0 && even)) && (above < 0 || (above == 0 && even));
}

TEST(ScalefactorTable, EntriesAreThePrintedFourteenDecimalFigures)
{
    for (int i = 0; i < 63; ++i) {
        const uint64_t n = printed_figure(i);
        EXPECT_TRUE(is_nearest_double(scalefactor_table[i], n, 14))
            << "entry " << i << " should be " << n << " / 10^14";
    }
    EXPECT_TRUE(is_nearest_double(scalefactor_table[63], 1, 20)) << "entry 63 should be 1e-20";
}

TEST(ScalefactorTable, RuleGivesTheKnownFiguresAndRoundsHalvesUp)
{
    EXPECT_EQ(printed_figure(0), 200000000000000u);
    EXPECT_EQ(printed_figure(1), 158740105196820u);
    EXPECT_EQ(printed_figure(2), 125992104989487u);
    EXPECT_EQ(printed_figure(19), 2480314143700u);
    EXPECT_EQ(printed_figure(48), 3051757813u);  // 2^-15 is ...812.5 exactly
    EXPECT_EQ(printed_figure(62), 120155435u);
    EXPECT_FALSE(is_nearest_double(scalefactor_table[48], 30517578125, 15)) << "entry 48 is not 2^-15";
}

}  // namespace
