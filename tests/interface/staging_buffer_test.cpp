// SPDX-License-Identifier: BSD-2-Clause
// push_bytes: which bytes the stage is offered, what is held between pushes,
// and how many of the caller's bytes each push reports as consumed.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <climits>
#include <string>

#include "interface/stages.h"
#include "interface_fixtures.h"

using namespace interface_fixtures;

namespace {

// Positions are counted in the bytes held before the push followed by the
// bytes pushed (for a flush: followed by the zero padding).
struct offered_span {
    int32_t start;
    int32_t count;
    bool in_staging;  // else the caller's bytes, read in place
};

struct staging_case {
    const char* name;
    int32_t held;           // bytes held before the push
    int32_t held_offset;    // their place in the staging area
    int32_t wanted;         // bytes_wanted before the push
    int32_t push;           // bytes pushed; flush_push for a flush
    std::vector<script_step> steps;
    std::vector<offered_span> offered;
    int32_t result;
    int32_t held_after_start;
    int32_t held_after_count;
    int32_t held_after_offset;  // place in the staging area; not checked when nothing is held
    int32_t wanted_after;
    uint32_t pad_count;     // in every offered window and after the push
};

constexpr int32_t flush_push = -1;
constexpr int32_t area = 4096;

void PrintTo(const staging_case& c, std::ostream* os)
{
    *os << c.name;
}

const staging_case staging_cases[] = {
    {"EmptyPushOffersAnEmptyWindowOnce", 0, 0, 8, 0, {{0, 0}}, {{0, 0, false}}, 0, 0, 0, 0, 8, 0},
    {"TailBehindAHeaderIsHeldAndCounted", 0, 0, 8, 300, {{4, 418}}, {{0, 300, false}}, 300, 4, 296, 0, 418, 0},
    {"DirectStageEndingThePushReportsWhereItStopped", 0, 0, 8, 1000, {{600, 0}}, {{0, 1000, false}}, 600, 0, 0, 0,
     8, 0},
    {"NegativeRequestEndsThePushLikeZero", 0, 0, 8, 1000, {{10, -1}}, {{0, 1000, false}}, 10, 0, 0, 0, 8, 0},
    {"DirectStageTakingNothingAndAskingHoldsEverything", 0, 0, 8, 1000, {{0, 8}}, {{0, 1000, false}}, 1000, 0, 1000,
     0, 8, 0},
    {"DirectTailLongerThanTheAreaHoldsOnlyTheAreaSize", 0, 0, 8, 10000, {{4, 4}}, {{0, 10000, false}}, 4 + area, 4,
     area, 0, 4, 0},
    {"TopUpCopiesAtMostHalfTheArea", 296, 0, 8, 5000, {{296 + 1000, 0}}, {{0, 296 + 2048, true}}, 1000, 0, 0, 0, 8,
     0},
    {"TopUpEndingInsideHeldBytesGivesTheCopiedBytesBack", 296, 0, 8, 5000, {{100, 0}}, {{0, 2344, true}}, 0, 100,
     196, 0, 8, 0},
    {"TopUpAskingInsideHeldBytesKeepsHeldAndCopiedBytes", 296, 0, 8, 5000, {{100, 600}}, {{0, 2344, true}}, 2048,
     100, 196 + 2048, 0, 600, 0},
    {"TopUpAskingAfterTheHeldBytesGoesOnInPlace", 296, 0, 8, 5000, {{1296, 418}, {3000, 418}},
     {{0, 2344, true}, {1296, 4000, false}}, 5000, 1296 + 3000, 1000, 0, 418, 0},
    {"TopUpThenInPlaceStageEndingThePushCountsBoth", 296, 0, 8, 5000, {{1296, 418}, {3000, 0}},
     {{0, 2344, true}, {1296, 4000, false}}, 4000, 0, 0, 0, 418, 0},
    {"TopUpFillsOnlyTheRoomAfterTheHeldBytes", 100, 3000, 8, 5000, {{1096, 0}}, {{0, 1096, true}}, 996, 0, 0, 0, 8,
     0},
    {"RequestEqualToHeldAndPushedBytesTopsUp", 3, 700, 8, 5, {{2, 0}}, {{0, 8, true}}, 0, 2, 1, 0, 8, 0},
    {"SmallPiecesAreGatheredAtTheAreaStart", 3, 700, 8, 2, {{0, 8}}, {{0, 5, true}}, 2, 0, 5, 0, 8, 0},
    {"GatheringCopiesOnlyTheFreeRoom", 3000, 0, 6000, 2000, {{0, 6000}}, {{0, area, true}}, 1096, 0, area, 0, 6000,
     0},
    {"GatheringLeavesUnconsumedBytesWhereTheStageStopped", 3, 700, 8, 2, {{1, 0}}, {{0, 5, true}}, 2, 1, 4, 1, 0, 0},
    {"GatheringTakesTheRequestAsItIs", 3, 700, 8, 2, {{0, 576}}, {{0, 5, true}}, 2, 0, 5, 0, 576, 0},
    {"GatheringTakesANegativeRequestToo", 3, 700, 8, 2, {{1, -1}}, {{0, 5, true}}, 2, 1, 4, 1, -1, 0},
    // A flush whose stage ends the push leaves the real bytes left where the
    // stage stopped; one whose stage asks for more moves them to the area start.
    {"FlushPadsHeldBytesToTheAreaEnd", 296, 0, 8, flush_push, {{100, 0}}, {{0, area, true}}, 196, 100, 196, 100, 8,
     area - 296},
    {"FlushWithNothingHeldOffersAWholeAreaOfZeros", 0, 0, 8, flush_push, {{0, 0}}, {{0, area, true}}, 0, 0, 0, 0, 8,
     area},
    {"FlushOfBytesHeldInsideTheAreaPadsFromTheirEnd", 100, 3000, 8, flush_push, {{0, 0}}, {{0, 1096, true}}, 100, 0,
     100, 3000, 8, 996},
    {"FlushAskingForMoreMovesRealBytesToTheStart", 296, 0, 8, flush_push, {{100, 576}}, {{0, area, true}}, 196, 100,
     196, 0, 576, area - 296},
    {"FlushNeverHoldsPadding", 296, 0, 8, flush_push, {{1000, 576}}, {{0, area, true}}, 0, 0, 0, 0, 576,
     area - 296},
};

class StagingBufferPush : public ::testing::TestWithParam<staging_case> {};

TEST_P(StagingBufferPush, OffersHoldsAndCountsBytesExactly)
{
    const staging_case& c = GetParam();
    decoder_ptr d = new_decoder();
    audio_stream* s = d.get();
    stage_script script{c.steps, {}};
    install_scripted_stage(s, &script);

    const bytes held = pattern_bytes(static_cast<size_t>(c.held), 1);
    const bool flush = c.push == flush_push;
    const bytes pushed = pattern_bytes(static_cast<size_t>(std::max(c.push, 0)) + 1, 2);  // never empty
    std::fill(std::begin(s->staging_area), std::end(s->staging_area), 0xEE);
    std::copy(held.begin(), held.end(), s->staging_area + c.held_offset);
    s->stage_window.data = s->staging_area + c.held_offset;
    s->stage_window.count = c.held;
    s->stage_window.pad_count = 77;
    s->bytes_wanted = c.wanted;

    bytes stream = held;
    if (flush)
        stream.resize(held.size() + area, 0);
    else
        stream.insert(stream.end(), pushed.begin(), pushed.begin() + c.push);

    const int32_t result = flush ? push_bytes(&s->interface_block, nullptr, 0)
                                 : push_bytes(&s->interface_block, pushed.data(), static_cast<uint32_t>(c.push));
    EXPECT_EQ(result, c.result);

    ASSERT_EQ(script.offered.size(), c.offered.size());
    for (size_t i = 0; i < c.offered.size(); ++i) {
        const offered_window& got = script.offered[i];
        const offered_span& want = c.offered[i];
        SCOPED_TRACE("stage call " + std::to_string(i));
        ASSERT_EQ(got.count, want.count);
        EXPECT_TRUE(got.content == slice(stream, static_cast<size_t>(want.start), static_cast<size_t>(want.count)));
        if (want.in_staging) {
            EXPECT_GE(got.data, s->staging_area);
            EXPECT_LE(got.data + got.count, s->staging_area + area);
        } else {
            EXPECT_EQ(got.data, pushed.data() + (want.start - c.held)) << "read in place";
        }
        EXPECT_EQ(got.pad_count, c.pad_count);
    }

    ASSERT_EQ(s->stage_window.count, c.held_after_count);
    if (c.held_after_count > 0) {
        EXPECT_EQ(s->stage_window.data - s->staging_area, c.held_after_offset);
        const bytes now(s->stage_window.data, s->stage_window.data + s->stage_window.count);
        EXPECT_TRUE(now == slice(stream, static_cast<size_t>(c.held_after_start),
                                 static_cast<size_t>(c.held_after_count)));
    }
    EXPECT_EQ(s->bytes_wanted, c.wanted_after);
    EXPECT_EQ(s->stage_window.pad_count, c.pad_count);
}

INSTANTIATE_TEST_SUITE_P(Cases, StagingBufferPush, ::testing::ValuesIn(staging_cases),
                         [](const ::testing::TestParamInfo<staging_case>& info) { return info.param.name; });

// Bytes held late in the area leave a frame among them too little room. A
// flush whose stage then decodes nothing and asks for more offers them once
// more from the area start, within the same flush, so that a host that
// flushes until no PCM comes does not stop with that frame undecoded.
TEST(StagingBuffer, FlushThatDecodesNothingFromLateBytesOffersThemAgainFromTheAreaStart)
{
    decoder_ptr d = new_decoder();
    audio_stream* s = d.get();
    stage_script script{{{0, 576}, {100, 0}}, {}};
    install_scripted_stage(s, &script);
    const bytes held = pattern_bytes(100, 1);
    std::copy(held.begin(), held.end(), s->staging_area + 3000);
    s->stage_window.data = s->staging_area + 3000;
    s->stage_window.count = 100;

    EXPECT_EQ(push_bytes(&s->interface_block, nullptr, 0), 0);
    ASSERT_EQ(script.offered.size(), 2u);
    EXPECT_EQ(script.offered[0].count, 1096);
    EXPECT_EQ(script.offered[0].pad_count, 996u);
    EXPECT_EQ(script.offered[1].data, s->staging_area);
    EXPECT_EQ(script.offered[1].count, area);
    EXPECT_EQ(script.offered[1].pad_count, static_cast<uint32_t>(area - 100));
    EXPECT_TRUE(slice(script.offered[1].content, 0, 100) == held);
    EXPECT_EQ(s->stage_window.count, 0);
    EXPECT_EQ(s->bytes_wanted, 576) << "from the first offer's request";
}

// The probe stage is the one stage that leaves a long tail while asking for
// more: after refusing a word near the start of a long push.
TEST(StagingBuffer, ProbeRefusalAtTheStartOfALongPushHoldsOnlyTheAreaSize)
{
    decoder_ptr d = new_decoder();
    audio_stream* s = d.get();
    bytes b(10000, 0x00);
    std::fill(b.begin(), b.begin() + 4, 0xFF);  // sampling-frequency index 3: refused
    for (size_t i = 4; i < b.size(); ++i)
        b[i] = static_cast<uint8_t>(i % 251);   // no byte 0xFF: no further candidate
    send(s, AUDIO_CTL_OPEN);

    EXPECT_EQ(s->interface_block.push(&s->interface_block, b.data(), static_cast<uint32_t>(b.size())), 4 + area);
    EXPECT_EQ(s->state_word, 0u);
    ASSERT_EQ(s->stage_window.count, area);
    EXPECT_TRUE(bytes(s->stage_window.data, s->stage_window.data + area) == slice(b, 4, area));
    EXPECT_EQ(s->bytes_wanted, 4);
}

// ---- Pushes of more than 2^31 - 1 bytes ----

// A readable region of 2^32 bytes that costs no memory: the pages are never
// written except the first.
class HugePush : public ::testing::Test {
protected:
    static constexpr uint64_t region_size = uint64_t{1} << 32;
    uint8_t* region = nullptr;

    void SetUp() override
    {
        if (sizeof(void*) < 8)
            GTEST_SKIP() << "needs a 64-bit address space";
        void* p = mmap(nullptr, static_cast<size_t>(region_size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED)
            GTEST_SKIP() << "cannot map 4 GiB of address space";
        region = static_cast<uint8_t*>(p);
    }
    void TearDown() override
    {
        if (region != nullptr)
            munmap(region, static_cast<size_t>(region_size));
    }
};

struct huge_case {
    const char* name;
    bool through_pes;
    uint32_t pes_skip;
    bool pes_header;  // the push begins with a 14-byte audio PES header
    script_step step;
    int32_t offered_count;
    int32_t held_after;
};

constexpr int32_t int32_max = INT32_MAX;

const huge_case huge_cases[] = {
    {"PlainPushConsumedWhole", false, 0, false, {0, 0, true}, int32_max, 0},
    {"PlainPushHoldingItsTail", false, 0, false, {100, 418, true}, int32_max, 100},
    {"PesPushWithoutHeader", true, 0, false, {0, 0, true}, int32_max, 0},
    {"PesPushAfterSkippedHeaderBytes", true, 5, false, {0, 0, true}, int32_max - 5, 0},
    {"PesPushWithHeader", true, 0, true, {0, 0, true}, int32_max - 14, 0},
    {"PesPushWithHeaderHoldingItsTail", true, 0, true, {100, 418, true}, int32_max - 14, 100},
};

TEST_F(HugePush, ConsumesAtMostInt32MaxBytes)
{
    const uint8_t header[14] = {0x00, 0x00, 0x01, 0xC0, 0x07, 0xEC, 0x81, 0x80, 0x05, 0x21, 0x00, 0x01, 0x00, 0x01};
    for (const huge_case& c : huge_cases) {
        SCOPED_TRACE(c.name);
        decoder_ptr d = new_decoder();
        audio_stream* s = d.get();
        stage_script script{{c.step}, {}};
        install_scripted_stage(s, &script);
        std::fill(region, region + sizeof header, 0);
        if (c.pes_header)
            std::copy(header, header + sizeof header, region + c.pes_skip);
        s->pes_skip = c.pes_skip;

        const uint32_t count = UINT32_MAX;
        const int32_t consumed = c.through_pes ? push_pes(&s->interface_block, region, count)
                                               : push_bytes(&s->interface_block, region, count);
        EXPECT_EQ(consumed, int32_max);
        ASSERT_EQ(script.offered.size(), 1u);
        EXPECT_EQ(script.offered[0].count, c.offered_count);
        EXPECT_EQ(s->stage_window.count, c.held_after);
    }
}

}  // namespace
