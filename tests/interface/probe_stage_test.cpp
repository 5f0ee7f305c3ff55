// SPDX-License-Identifier: BSD-2-Clause
// probe_stage: the first sync candidate of the offered bytes, and only that
// one, decides the state word; the bytes up to its end are consumed.
#include <gtest/gtest.h>

#include "interface/stages.h"
#include "interface_fixtures.h"

using namespace interface_fixtures;

namespace {

struct probe_case {
    const char* name;
    bytes window;
    uint32_t state_before;
    uint32_t state_after;
    int32_t result;
    int32_t consumed;
    uint32_t header_word;  // accepted word, 0 when none
    int32_t layer;
};

void PrintTo(const probe_case& c, std::ostream* os)
{
    *os << c.name;
}

const bytes frame = layer2_frame(stereo_48k_192, frame_576, 1);

const probe_case probe_cases[] = {
    {"HeaderAfterTwoBytesIsAcceptedAndEndsTheCall", join({{0x00, 0x12}, frame}), 0, 1, 0, 6, stereo_48k_192, 2},
    {"LayerThreeHeaderIsAccepted", join({{0xFF, 0xFB, 0x90, 0x00}, bytes(200, 0)}), 0, 1, 0, 4, 0xFFFB9000u, 3},
    {"LayerOneHeaderIsAccepted", join({{0x55, 0xFF, 0xFF, 0x44, 0x00}, bytes(200, 0)}), 0, 1, 0, 5, 0xFFFF4400u, 1},
    {"SamplingIndexThreeIsRefusedAndTheHeaderBehindNotExamined", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD, 0xA4, 0x00},
     1, 0, 4, 4, 0, 0},
    {"CandidateBeginningInsideARefusedWordIsNotExamined", join({{0xFF}, frame}), 1, 0, 4, 4, 0, 0},
    {"IdZeroIsRefused", join({{0xFF, 0xF5, 0xA4, 0x00}, bytes(200, 0)}), 1, 0, 4, 4, 0, 0},
    {"LayerCodeZeroIsRefused", join({{0xFF, 0xF9, 0xA4, 0x00}, bytes(200, 0)}), 1, 0, 4, 4, 0, 0},
    {"NoCandidateConsumesEverythingAndKeepsASetState", {0x00, 0x11, 0xFF, 0xEF, 0x33, 0xFF}, 1, 1, 0, 6, 0, 0},
    {"NoCandidateConsumesEverythingAndKeepsAClearState", {0x00, 0x11, 0xFF, 0xEF, 0x33, 0xFF}, 0, 0, 4, 6, 0, 0},
    {"ThreeBytesHoldNoCandidate", {0xFF, 0xFD, 0xA4}, 0, 0, 4, 3, 0, 0},
    {"EmptyWindowConsumesNothing", {}, 1, 1, 0, 0, 0, 0},
};

class ProbeStage : public ::testing::TestWithParam<probe_case> {};

TEST_P(ProbeStage, FirstCandidateDecidesTheState)
{
    const probe_case& c = GetParam();
    decoder_ptr d = new_decoder();
    audio_stream* s = d.get();
    s->state_word = c.state_before;
    stage_window w{c.window.data(), static_cast<int32_t>(c.window.size()), 0, s, probe_stage};

    EXPECT_EQ(probe_stage(&w), c.result);
    EXPECT_EQ(s->state_word, c.state_after);
    EXPECT_EQ(w.data, c.window.data() + c.consumed);
    EXPECT_EQ(w.count, static_cast<int32_t>(c.window.size()) - c.consumed);
    if (c.header_word != 0) {
        EXPECT_EQ(s->audio_header.header_word, c.header_word);
        EXPECT_EQ(s->audio_header.layer, c.layer);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ProbeStage, ::testing::ValuesIn(probe_cases),
                         [](const ::testing::TestParamInfo<probe_case>& info) { return info.param.name; });

// Every call starts afresh: what an earlier call left in the bit reader does
// not reach into the next window.
TEST(ProbeStageCalls, EachCallReadsOnlyItsOwnBytes)
{
    decoder_ptr d = new_decoder();
    audio_stream* s = d.get();
    const bytes first = {0x00, 0x00, 0xFF, 0xFD};
    const bytes second = {0xA4, 0x00, 0x00, 0x00, 0x00, 0x00};
    stage_window w{first.data(), 4, 0, s, probe_stage};
    EXPECT_EQ(probe_stage(&w), 4);
    w.data = second.data();
    w.count = static_cast<int32_t>(second.size());
    EXPECT_EQ(probe_stage(&w), 4) << "FF FD of the earlier bytes does not join A4 00";
    EXPECT_EQ(s->state_word, 0u);
}

}  // namespace
