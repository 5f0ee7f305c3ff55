// The 64-bit window over the bit reader: the same bits as get_bits, and the
// reader left exactly as get_bits would have left it.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "bitstream/bit_reader.h"
#include "bitstream/bit_window.h"

namespace {

void expect_same_reader(const bit_reader& got, const bit_reader& expected)
{
    EXPECT_EQ(got.cur - got.start, expected.cur - expected.start);
    EXPECT_EQ(got.bit_count, expected.bit_count);
    EXPECT_EQ(got.buffer, expected.buffer);
    EXPECT_EQ(got.exhausted, expected.exhausted);
}

// From many starting positions, a run of reads of 1 to 16 bits in groups of
// at most three with one refill per group, the way the sample readers use
// the window; then the same reads through get_bits on a copy.
TEST(BitWindow, ReadsAndLeavesTheReaderAsGetBitsDoes)
{
    std::mt19937_64 rng(21);
    std::vector<uint8_t> bytes(1200);
    for (int trial = 0; trial < 3000; ++trial) {
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(rng());
        bit_reader br;
        bit_reader_init(&br, bytes.data(), static_cast<int32_t>(bytes.size()));
        prime_bits(&br);
        const int skipped = static_cast<int>(rng() % 300);
        for (int i = 0; i < skipped; ++i)
            get_bits(&br, static_cast<int32_t>(1 + rng() % 16));

        std::vector<int32_t> widths(rng() % 120);
        int32_t total = 0;
        for (int32_t& n : widths) {
            n = static_cast<int32_t>(1 + rng() % 16);
            total += n;
        }
        bit_reader expected = br;
        std::vector<uint32_t> expected_bits;
        for (int32_t n : widths)
            expected_bits.push_back(get_bits(&expected, n));

        bit_window w;
        ASSERT_TRUE(bit_window_open(&w, &br, total)) << "trial " << trial;
        for (size_t i = 0; i < widths.size(); ++i) {
            if (i % 3 == 0)
                bit_window_refill(&w);
            ASSERT_EQ(bit_window_take(&w, widths[i]), expected_bits[i]) << "read " << i << ", trial " << trial;
        }
        bit_window_close(&w, &br);
        SCOPED_TRACE(trial);
        expect_same_reader(br, expected);
    }
}

// Reads whose widths exceed what one refill holds go through
// bit_window_get, which refills on its own.
TEST(BitWindow, GetRefillsWhenTooFewBitsAreHeld)
{
    std::mt19937_64 rng(22);
    std::vector<uint8_t> bytes(600);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(rng());
    bit_reader br;
    bit_reader_init(&br, bytes.data(), static_cast<int32_t>(bytes.size()));
    prime_bits(&br);
    bit_reader expected = br;
    bit_window w;
    ASSERT_TRUE(bit_window_open(&w, &br, 2000));
    for (int i = 0; i < 100; ++i) {
        const int32_t n = static_cast<int32_t>(1 + rng() % 24);
        ASSERT_EQ(bit_window_get(&w, n), get_bits(&expected, n)) << "read " << i;
    }
    bit_window_close(&w, &br);
    expect_same_reader(br, expected);
}

// Near the end of the range, or with the reader run out, there is no
// window: the readers then use get_bits, which handles the end.
TEST(BitWindow, RefusedNearTheEndOrAfterTheReaderRanOut)
{
    std::vector<uint8_t> bytes(100, 0xA5);
    bit_reader br;
    bit_reader_init(&br, bytes.data(), static_cast<int32_t>(bytes.size()));
    prime_bits(&br);
    bit_window w;
    EXPECT_TRUE(bit_window_open(&w, &br, 8 * (96 - 16)));
    EXPECT_FALSE(bit_window_open(&w, &br, 8 * (96 - 16) + 8));

    bit_reader_init(&br, bytes.data(), 3);
    prime_bits(&br);  // too few bytes: nothing loaded
    EXPECT_FALSE(bit_window_open(&w, &br, 0));
}

}  // namespace
