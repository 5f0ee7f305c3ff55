// SPDX-License-Identifier: BSD-2-Clause
// The byte-aligned sync search, within one range and across ranges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bitstream/bit_reader.h"
#include "bitstream_fixtures.h"

using bitstream_testing::fenced_bytes;

namespace {

constexpr uint32_t sync_mask = 0xFFF00000u;

struct sync_case {
    const char* name;
    std::vector<uint8_t> bytes;
    int bits_read_first;  // after prime_bits; -1: search a fresh reader
    uint32_t word;        // the result
    int32_t cur;          // cur - start afterwards
    int32_t bit_count;
    uint32_t buffer;
    int32_t exhausted;
};

void PrintTo(const sync_case& c, std::ostream* os)
{
    *os << c.name;
}

class SyncSearch : public ::testing::TestWithParam<sync_case> {};

TEST_P(SyncSearch, FindsTheFirstByteAlignedSyncWordOrRunsOut)
{
    const sync_case& c = GetParam();
    const fenced_bytes range(c.bytes);
    bit_reader br;
    bit_reader_init(&br, range.data(), range.size());
    if (c.bits_read_first >= 0) {
        prime_bits(&br);
        get_bits(&br, c.bits_read_first);
    }
    EXPECT_EQ(find_sync(&br, sync_mask, sync_mask), c.word);
    EXPECT_EQ(br.cur - range.data(), c.cur);
    EXPECT_EQ(br.bit_count, c.bit_count);
    EXPECT_EQ(br.buffer, c.buffer);
    EXPECT_EQ(br.exhausted, c.exhausted);
}

const sync_case sync_cases[] = {
    {"WordAfterTwoBytes", {0x00, 0x12, 0xFF, 0xFD, 0x90, 0x04, 0x11, 0x22}, -1, 0xFFFD9004u, 6, 32, 0xFFFD9004u, 0},
    {"WordAtTheStart", {0xFF, 0xF0, 0x00, 0x00, 0x55}, -1, 0xFFF00000u, 4, 32, 0xFFF00000u, 0},
    {"WordInTheLastFourBytes", {0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00}, -1, 0xFFFF0000u, 7, 32, 0xFFFF0000u, 0},
    // A failed search leaves the last four bytes in the buffer, or all of
    // them when there are fewer.
    {"ElevenOnesAreNotASyncWord", {0xFF, 0xE0, 0x00, 0x00, 0xFF, 0xEF}, -1, 0, 6, 32, 0x0000FFEFu, 1},
    {"UnalignedOnesAreNotASyncWord", {0x0F, 0xFF, 0xE0, 0x00, 0x00}, -1, 0, 5, 32, 0xFFE00000u, 1},
    {"TwoBytesAreTooFewForAWord", {0xFF, 0xF0}, -1, 0, 2, 16, 0xFFF00000u, 1},
    {"EmptyRange", {}, -1, 0, 0, 0, 0, 1},
    // After reads, the search starts at the next byte boundary.
    {"WordAfterReadsMidByte", {0xAA, 0xFF, 0xFB, 0x90, 0x64, 0x00}, 3, 0xFFFB9064u, 5, 32, 0xFFFB9064u, 0},
    {"WordPartlyReadIsNotFoundAgain", {0xFF, 0xFB, 0x90, 0x64, 0xFF, 0xFD, 0x90, 0x04, 0x00}, 1, 0xFFFD9004u, 8, 32,
     0xFFFD9004u, 0},
};

INSTANTIATE_TEST_SUITE_P(BitReader, SyncSearch, ::testing::ValuesIn(sync_cases),
                         [](const ::testing::TestParamInfo<sync_case>& info) { return std::string(info.param.name); });

TEST(SyncSearchAcrossRanges, RebindCarriesTheLastBytesIntoTheNextRange)
{
    const fenced_bytes first({0x10, 0x20, 0x30, 0x40, 0x50, 0xFF});
    const fenced_bytes second({0xFB, 0x90, 0x64, 0x00});
    bit_reader br;
    bit_reader_init(&br, first.data(), first.size());
    EXPECT_EQ(find_sync(&br, sync_mask, sync_mask), 0u);
    EXPECT_EQ(br.buffer, 0x304050FFu);
    bit_reader_rebind(&br, second.data(), second.size());
    EXPECT_EQ(find_sync(&br, sync_mask, sync_mask), 0xFFFB9064u);
    EXPECT_EQ(br.cur - second.data(), 3);
}

// The stream cut into two or three ranges at every place: rebinding finds
// the word in the range that holds its last byte, cur just after it, and no
// earlier range reports anything. bit_reader_init instead drops the held
// bytes, so it finds the word only when one range holds all of it.
TEST(SyncSearchAcrossRanges, WordCutAnywhereIsFoundOnlyByRebinding)
{
    const std::vector<uint8_t> stream = {0x10, 0x20, 0x30, 0x40, 0x50, 0xFF, 0xFB, 0x90, 0x64, 0x00};
    const int word_start = 5, word_end = 9;
    const int n = static_cast<int>(stream.size());
    for (int cut1 = 0; cut1 <= n; ++cut1) {
        for (int cut2 = cut1; cut2 <= n; ++cut2) {
            SCOPED_TRACE("cuts at " + std::to_string(cut1) + " and " + std::to_string(cut2));
            const int bounds[4] = {0, cut1, cut2, n};
            for (int rebind = 0; rebind <= 1; ++rebind) {
                bit_reader br;
                bit_reader_init(&br, nullptr, 0);
                bool found = false;
                for (int r = 0; r < 3; ++r) {
                    const fenced_bytes range(std::vector<uint8_t>(stream.begin() + bounds[r], stream.begin() + bounds[r + 1]));
                    if (rebind)
                        bit_reader_rebind(&br, range.data(), range.size());
                    else
                        bit_reader_init(&br, range.data(), range.size());
                    const uint32_t w = find_sync(&br, sync_mask, sync_mask);
                    const bool holds_end = bounds[r] < word_end && word_end <= bounds[r + 1];
                    const bool expected = holds_end && (rebind || bounds[r] <= word_start);
                    ASSERT_EQ(w, expected ? 0xFFFB9064u : 0u) << "range " << r << (rebind ? ", rebind" : ", init");
                    if (w != 0) {
                        EXPECT_EQ(br.cur - range.data(), word_end - bounds[r]);
                        found = true;
                        break;
                    }
                }
                const bool word_cut = (word_start < cut1 && cut1 < word_end) || (word_start < cut2 && cut2 < word_end);
                EXPECT_EQ(found, rebind == 1 || !word_cut);
            }
        }
    }
}

// A reader that ran out stays out: the search fails at once, even over a
// range that begins with a sync word, until a rebind.
TEST(SyncSearchAcrossRanges, ExhaustedReaderFindsNothingUntilRebound)
{
    const fenced_bytes range({0xFF, 0xFD, 0x90, 0x04});
    bit_reader br;
    bit_reader_init(&br, range.data(), range.size());
    get_bits(&br, 8);  // the refill needs five bytes and finds four
    ASSERT_EQ(br.exhausted, 1);
    ASSERT_EQ(br.cur, range.data());
    EXPECT_EQ(find_sync(&br, sync_mask, sync_mask), 0u);
    EXPECT_EQ(br.cur, range.data());

    bit_reader_rebind(&br, range.data(), range.size());
    EXPECT_EQ(find_sync(&br, sync_mask, sync_mask), 0xFFFD9004u);
    EXPECT_EQ(br.cur, range.end());
    EXPECT_EQ(br.exhausted, 0);
}

}  // namespace
