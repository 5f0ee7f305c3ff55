// SPDX-License-Identifier: BSD-2-Clause
// The fast way through the bit reader, the span of fixed positions: the same
// bits as get_bits, and the reader left exactly as get_bits would have left
// it.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "bitstream/bit_reader.h"
#include "bitstream/bit_span.h"

namespace {

void fill_random(std::vector<uint8_t>* bytes, std::mt19937_64* rng)
{
    for (uint8_t& b : *bytes)
        b = static_cast<uint8_t>((*rng)());
}

// A reader over the first `length` bytes, primed as a frame's reader is.
bit_reader primed_reader(const std::vector<uint8_t>& bytes, int32_t length)
{
    bit_reader br;
    bit_reader_init(&br, bytes.data(), length);
    prime_bits(&br);
    return br;
}

bit_reader primed_reader(const std::vector<uint8_t>& bytes)
{
    return primed_reader(bytes, static_cast<int32_t>(bytes.size()));
}

void expect_same_reader(const bit_reader& got, const bit_reader& expected)
{
    EXPECT_EQ(got.cur - got.start, expected.cur - expected.start);
    EXPECT_EQ(got.bit_count, expected.bit_count);
    EXPECT_EQ(got.buffer, expected.buffer);
    EXPECT_EQ(got.exhausted, expected.exhausted);
}

// Fields of 1 to 48 bits, some of them present and some not, read through
// a span at the positions their widths give, in a shuffled order (the
// readers of sample codes take them by kind, not in stream order); the
// reader is then left where get_bits leaves it after the same fields.
TEST(BitSpan, ReadsAtCountedPositionsAndLeavesTheReaderAsGetBitsDoes)
{
    std::mt19937_64 rng(23);
    std::vector<uint8_t> bytes(1500);
    for (int trial = 0; trial < 3000; ++trial) {
        fill_random(&bytes, &rng);
        bit_reader br = primed_reader(bytes);
        const int skipped = static_cast<int>(rng() % 300);
        for (int i = 0; i < skipped; ++i)
            get_bits(&br, static_cast<int32_t>(1 + rng() % 16));

        struct field {
            int32_t position;
            int32_t width;
            uint64_t expected;
        };
        std::vector<field> fields(rng() % 120);
        bit_reader expected = br;
        int32_t total = 0;
        for (field& f : fields) {
            f.width = static_cast<int32_t>(1 + rng() % 48);
            f.position = total;
            total += f.width;
            // Wider fields through get_bits in two parts.
            const int32_t high = f.width > 24 ? f.width - 24 : 0;
            f.expected = high ? static_cast<uint64_t>(get_bits(&expected, high)) << 24 : 0;
            f.expected |= get_bits(&expected, f.width - high);
        }
        std::shuffle(fields.begin(), fields.end(), rng);

        bit_span span;
        ASSERT_TRUE(bit_span_open(&span, &br, total)) << "trial " << trial;
        for (const field& f : fields)
            ASSERT_EQ(bit_span_get(&span, f.position, f.width), f.expected) << "trial " << trial;
        bit_span_close(&span, &br, total);
        SCOPED_TRACE(trial);
        expect_same_reader(br, expected);
    }
}

// Fields read one after another from a span, each only where it is present:
// an absent field takes no bits and reads as 0, and so does a field of no
// bits (the width of an absent field may be 0).
TEST(BitSpan, FieldsAreReadOnlyWherePresent)
{
    std::mt19937_64 rng(24);
    std::vector<uint8_t> bytes(600);
    fill_random(&bytes, &rng);
    bit_reader br = primed_reader(bytes);
    bit_reader expected = br;
    span_fields f;
    ASSERT_TRUE(bit_span_open(&f.span, &br, 2000));
    f.at = 0;
    for (int i = 0; i < 150; ++i) {
        const int32_t n = static_cast<int32_t>(rng() % 19);
        const bool present = rng() % 3 != 0;
        ASSERT_EQ(f.get_if(present, n), present && n ? get_bits(&expected, n) : 0u) << "field " << i;
    }
    bit_span_close(&f.span, &br, f.at);
    expect_same_reader(br, expected);
}

// A span needs eight bytes after the byte that holds its end, and the reader
// in its usual state; otherwise the readers use get_bits.
TEST(BitSpan, RefusedNearTheEndOrAfterTheReaderRanOut)
{
    std::vector<uint8_t> bytes(100, 0x5A);
    bit_reader br = primed_reader(bytes);  // the next bit is bit 0 of byte 0
    bit_span span;
    EXPECT_TRUE(bit_span_open(&span, &br, 8 * 92 + 7));
    EXPECT_FALSE(bit_span_open(&span, &br, 8 * 93));

    br = primed_reader(bytes, 3);  // too few bytes: nothing loaded
    EXPECT_FALSE(bit_span_open(&span, &br, 0));
}

}  // namespace
