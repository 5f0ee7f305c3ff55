// SPDX-License-Identifier: BSD-2-Clause
// Reading bits: the refill test, running out of bytes, byte alignment and
// priming, always inside the range.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "bitstream/bit_reader.h"
#include "bitstream_fixtures.h"

using bitstream_testing::fenced_bytes;

namespace {

// Bits [pos, pos + n) of the bytes, most significant first; bits at or past
// `loaded` bytes read as 0.
uint32_t model_bits(const std::vector<uint8_t>& bytes, size_t loaded, uint64_t pos, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
        const uint64_t p = pos + static_cast<uint64_t>(i);
        const size_t byte = static_cast<size_t>(p / 8);
        const uint32_t bit = byte < loaded ? (bytes[byte] >> (7 - p % 8)) & 1u : 0u;
        v = v << 1 | bit;
    }
    return v;
}

// A short program of reader operations and what its reads return.
// Operations: P prime_bits, A align_to_byte, gN get_bits, pN peek_bits.
struct read_script {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* ops;
    std::vector<uint32_t> values;  // of every g and p, in order
    int32_t bit_count;             // afterwards; INT32_MIN: not checked
    int32_t exhausted;
    int32_t cur;                   // bytes loaded, cur - start
};

void PrintTo(const read_script& s, std::ostream* os)
{
    *os << s.name;
}

class ReadScript : public ::testing::TestWithParam<read_script> {};

TEST_P(ReadScript, ReturnsTheListedValuesAndEndsInTheListedState)
{
    const read_script& s = GetParam();
    const fenced_bytes range(s.bytes);
    bit_reader br;
    bit_reader_init(&br, range.data(), range.size());
    std::vector<uint32_t> values;
    std::istringstream ops(s.ops);
    std::string op;
    while (ops >> op) {
        const int n = op.size() > 1 ? std::atoi(op.c_str() + 1) : 0;
        switch (op[0]) {
        case 'P': prime_bits(&br); break;
        case 'A': align_to_byte(&br); break;
        case 'g': values.push_back(get_bits(&br, n)); break;
        case 'p': values.push_back(peek_bits(&br, n)); break;
        default: FAIL() << "unknown operation " << op;
        }
    }
    EXPECT_EQ(values, s.values);
    if (s.bit_count != INT32_MIN) {
        EXPECT_EQ(br.bit_count, s.bit_count);
    }
    EXPECT_EQ(br.exhausted, s.exhausted);
    EXPECT_EQ(br.cur - range.data(), s.cur);
}

const read_script read_scripts[] = {
    // The refill after the second read needs two bytes and finds one: E5
    // stays unloaded and the reads go on with the held bits, then zeros.
    {"FiveBytesRunOutAtTheRefillTest", {0xA1, 0xB2, 0xC3, 0xD4, 0xE5}, "P g4 g8",
     {0xA, 0x1B}, 20, 1, 4},
    {"FiveBytesThenHeldBitsThenZeros", {0xA1, 0xB2, 0xC3, 0xD4, 0xE5}, "P g4 g8 g8 g8 g8 g8",
     {0xA, 0x1B, 0x2C, 0x3D, 0x40, 0x00}, INT32_MIN, 1, 4},
    // align_to_byte loads byte by byte, so it still takes the last byte.
    {"AlignAfterRunningOutTakesTheLastByte", {0xA1, 0xB2, 0xC3, 0xD4, 0xE5}, "P g4 g8 A g8 g8 g8 g8",
     {0xA, 0x1B, 0xC3, 0xD4, 0xE5, 0x00}, INT32_MIN, 1, 5},
    {"SixBytesThenZeros", {0x01, 0x02, 0x03, 0x04, 0x05, 0x06}, "P g8 g8 g8 g8 g8 g8 g8 g8",
     {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x00, 0x00}, INT32_MIN, 1, 6},
    {"ZeroBitReadsConsumeNothing", {0x81, 0x42, 0xC3, 0xD4, 0xE5, 0xF6}, "P g0 p0 g1 g0 p0 g7 p8",
     {0, 0, 1, 0, 0, 0x01, 0x42}, 32, 0, 5},
    {"PrimeWithThreeBytesLeftLoadsNothing", {1, 2, 3, 4, 5, 6, 7}, "P P", {}, 0, 1, 4},
    {"PrimeOnExactlyFourBytesLoadsThem", {1, 2, 3, 4}, "P g16 g16", {0x0102, 0x0304}, INT32_MIN, 1, 4},
    {"ThirtyTwoBitReadsRefillFourBytes", {1, 2, 3, 4, 5, 6, 7, 8}, "P g32 g32",
     {0x01020304, 0x05060708}, 0, 1, 8},
    {"AlignOnAByteBoundaryDropsNothing", {1, 2, 3, 4, 5, 6, 7, 8}, "P g8 A g8", {0x01, 0x02}, 32, 0, 6},
    {"AlignMidByteDropsTheRestOfTheByte", {0xFF, 0x02, 3, 4, 5, 6, 7, 8}, "P g3 A g8", {0x7, 0x02}, 32, 0, 6},
    {"AlignOnAnEmptyRangeRunsOut", {}, "A g8", {0}, INT32_MIN, 1, 0},
};

INSTANTIATE_TEST_SUITE_P(BitReader, ReadScript, ::testing::ValuesIn(read_scripts),
                         [](const ::testing::TestParamInfo<read_script>& info) { return std::string(info.param.name); });

// The refill test: bytes are loaded only when at least 4 - floor(c / 8) are
// left, c being the bit count after the shift. With exactly that many the
// listed number is loaded; with one fewer nothing is, and the reader runs out.
TEST(BitReader, RefillLoadsOnlyWhenEnoughBytesAreLeft)
{
    struct refill_row {
        int c_low, c_high, loaded, needed;
    };
    const refill_row rows[] = {
        {24, 24, 1, 1}, {17, 23, 1, 2}, {16, 16, 2, 2}, {9, 15, 2, 3},
        {8, 8, 3, 3},   {1, 7, 3, 4},   {0, 0, 4, 4},
    };
    for (const refill_row& row : rows) {
        for (int c = row.c_low; c <= row.c_high; ++c) {
            for (int left = row.needed - 1; left <= row.needed; ++left) {
                SCOPED_TRACE("c " + std::to_string(c) + ", bytes left " + std::to_string(left));
                std::vector<uint8_t> bytes = {0x9A, 0xBC, 0xDE, 0xF1};
                for (int i = 0; i < left; ++i)
                    bytes.push_back(static_cast<uint8_t>(0x31 + 0x22 * i));
                const fenced_bytes range(bytes);
                bit_reader br;
                bit_reader_init(&br, range.data(), range.size());
                prime_bits(&br);
                skip_bits(&br, 32 - c);

                const int loaded = left >= row.needed ? row.loaded : 0;
                EXPECT_EQ(br.cur - range.data(), 4 + loaded);
                EXPECT_EQ(br.bit_count, c + 8 * loaded);
                EXPECT_EQ(br.exhausted, loaded ? 0 : 1);
                // The valid bits continue the stream; everything below them is 0.
                const int held = c + 8 * loaded;
                const uint32_t expected =
                    held == 0 ? 0u : model_bits(bytes, static_cast<size_t>(4 + loaded), static_cast<uint64_t>(32 - c), held)
                                         << (32 - held);
                EXPECT_EQ(br.buffer, expected);
            }
        }
    }
}

// Random reads of 0 to 25 bits against a bit-by-bit model: every read is
// served from the buffer while bytes remain, the count stays between 25 and
// 32 until the reader runs out, at most three bytes stay unloaded, and once
// it has run out the held bits come out followed by zeros.
TEST(BitReader, RandomReadsFollowTheBytesAndKeepTheBufferFull)
{
    uint32_t state = 2463534242u;
    auto next = [&state](uint32_t bound) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state % bound;
    };
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        std::vector<uint8_t> bytes(4 + next(60));
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(next(256));
        const fenced_bytes range(bytes);
        bit_reader br;
        bit_reader_init(&br, range.data(), range.size());
        prime_bits(&br);
        ASSERT_EQ(br.bit_count, 32);

        uint64_t pos = 0;
        while (pos < 8 * bytes.size() + 64) {
            if (!br.exhausted) {
                ASSERT_GE(br.bit_count, 25);
                ASSERT_LE(br.bit_count, 32);
            }
            const int n = static_cast<int>(next(26));
            const size_t loaded = static_cast<size_t>(br.cur - range.data());
            const uint32_t expected = model_bits(bytes, loaded, pos, n);
            ASSERT_EQ(peek_bits(&br, n), expected) << "at bit " << pos;
            ASSERT_EQ(get_bits(&br, n), expected) << "at bit " << pos;
            pos += static_cast<uint64_t>(n);
            if (br.exhausted) {
                ASSERT_LE(range.end() - br.cur, 3);
            }
        }
        EXPECT_EQ(br.exhausted, 1);
    }
}

}  // namespace
