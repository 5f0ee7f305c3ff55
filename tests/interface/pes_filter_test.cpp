// SPDX-License-Identifier: BSD-2-Clause
// push_pes: audio PES headers at the start of a push are skipped, also when
// they continue into later pushes; everything else reaches push_bytes.
#include <gtest/gtest.h>

#include "interface/stages.h"
#include "interface_fixtures.h"

using namespace interface_fixtures;

namespace {

// 00 00 01 C0, packet length 2028, flags 81 80, five bytes of header data.
const bytes pes_header = {0x00, 0x00, 0x01, 0xC0, 0x07, 0xEC, 0x81, 0x80, 0x05, 0x21, 0x00, 0x01, 0x00, 0x01};
const bytes audio = pattern_bytes(40, 7);

bytes with_id(bytes header, uint8_t id)
{
    header[3] = id;
    return header;
}

constexpr int32_t kept_back = 3;  // the stage leaves this many bytes and ends the push

struct pes_case {
    const char* name;
    uint32_t pes_skip;  // before the push
    bytes push;
    int32_t result;
    int32_t offered_from;  // offset of the bytes passed on in the push; -1: nothing passed on
    uint32_t pes_skip_after;
    uint32_t packet_length;  // the recorded header fields (0: none recognised)
    uint32_t header_data_length;
    uint32_t header_size;
};

void PrintTo(const pes_case& c, std::ostream* os)
{
    *os << c.name;
}

const pes_case pes_cases[] = {
    {"HeaderIsSkippedAndTheRestPassedOn", 0, join({pes_header, audio}), 14 + 40 - kept_back, 14, 0, 2028, 5, 14},
    {"HeaderWithoutDataIsNineBytes", 0, join({{0x00, 0x00, 0x01, 0xC0, 0x00, 0x30, 0x80, 0x00, 0x00}, audio}),
     9 + 40 - kept_back, 9, 0, 0x30, 0, 9},
    {"HighestAudioStreamIdIsRecognised", 0, join({with_id(pes_header, 0xDF), audio}), 14 + 40 - kept_back, 14, 0,
     2028, 5, 14},
    {"PushOfTheWholeHeaderOnlyPassesNothingOn", 0, pes_header, 14, -1, 0, 2028, 5, 14},
    {"PushEndingInsideTheHeaderLeavesTheRestToSkip", 0, slice(pes_header, 0, 12), 12, -1, 2, 2028, 5, 14},
    {"LongHeaderDataIsSkippedAcrossPushes", 0, join({{0x00, 0x00, 0x01, 0xC0, 0x01, 0x08, 0x81, 0x80, 0xFF},
                                                     pattern_bytes(91, 3)}),
     100, -1, 164, 0x108, 255, 264},
    {"RestOfAHeaderIsSkippedThenAudioPassedOn", 2, join({slice(pes_header, 12, 2), audio}), 2 + 40 - kept_back, 2,
     0, 0, 0, 0},
    {"HeaderRightAfterTheSkippedBytesIsRecognised", 2, join({slice(pes_header, 12, 2), pes_header, audio}),
     2 + 14 + 40 - kept_back, 16, 0, 2028, 5, 14},
    {"SkipLongerThanThePushTakesItWhole", 30, pattern_bytes(20, 4), 20, -1, 10, 0, 0, 0},
    {"SkipAsLongAsThePushPassesAnEmptyPushOn", 20, pattern_bytes(20, 4), 20, 20, 0, 0, 0, 0},
    {"EightBytesAreNeverAHeader", 0, slice(pes_header, 0, 8), 8 - kept_back, 0, 0, 0, 0, 0},
    {"VideoStreamIdIsNotRecognised", 0, join({with_id(pes_header, 0xE0), audio}), 14 + 40 - kept_back, 0, 0, 0, 0,
     0},
    {"PrivateStreamIdIsNotRecognised", 0, join({with_id(pes_header, 0xBF), audio}), 14 + 40 - kept_back, 0, 0, 0, 0,
     0},
    {"HeaderInsideAPushIsPassedOnAsAudio", 0, join({audio, pes_header, audio}), 40 + 14 + 40 - kept_back, 0, 0, 0,
     0, 0},
};

class PesFilter : public ::testing::TestWithParam<pes_case> {};

TEST_P(PesFilter, SkipsHeadersAtTheStartOfAPushOnly)
{
    const pes_case& c = GetParam();
    decoder_ptr d = new_decoder();
    audio_stream* s = d.get();
    stage_script script{{{kept_back, 0, true}}, {}};
    install_scripted_stage(s, &script);
    s->pes_skip = c.pes_skip;

    EXPECT_EQ(push_pes(&s->interface_block, c.push.data(), static_cast<uint32_t>(c.push.size())), c.result);
    if (c.offered_from < 0) {
        EXPECT_TRUE(script.offered.empty());
    } else {
        ASSERT_EQ(script.offered.size(), 1u);
        const size_t from = static_cast<size_t>(c.offered_from);
        EXPECT_TRUE(script.offered[0].content == slice(c.push, from, c.push.size() - from));
        EXPECT_EQ(script.offered[0].data, c.push.data() + from) << "passed on in place";
    }
    EXPECT_EQ(s->pes_skip, c.pes_skip_after);
    EXPECT_EQ(s->pes_packet_length, c.packet_length);
    EXPECT_EQ(s->pes_header_data_length, c.header_data_length);
    EXPECT_EQ(s->pes_header_size, c.header_size);
    EXPECT_EQ(s->pes_in_packet, c.header_size != 0 ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, PesFilter, ::testing::ValuesIn(pes_cases),
                         [](const ::testing::TestParamInfo<pes_case>& info) { return info.param.name; });

TEST(PesFilterFlush, WaitsWhileHeaderBytesRemainElsePassesTheFlushOn)
{
    decoder_ptr d = new_decoder();
    audio_stream* s = d.get();
    stage_script script{{{0, 0}}, {}};
    install_scripted_stage(s, &script);

    s->pes_skip = 5;
    EXPECT_EQ(push_pes(&s->interface_block, nullptr, 0), 0);
    EXPECT_TRUE(script.offered.empty());
    EXPECT_EQ(s->pes_skip, 5u);

    s->pes_skip = 0;
    EXPECT_EQ(push_pes(&s->interface_block, nullptr, 0), 0);
    ASSERT_EQ(script.offered.size(), 1u);
    EXPECT_EQ(script.offered[0].count, 4096);
    EXPECT_EQ(script.offered[0].pad_count, 4096u);
}

// Through get_audio_samples: a call whose bytes all belong to a header reports
// no PCM, however large the buffer, and the frames behind it decode.
TEST(PesFilterDecoding, PushesTakenWholeByAHeaderReportNoPcm)
{
    const bytes frames = layer2_frames(3);
    decoder_ptr d = started_decoder(frames);
    audio_stream* s = d.get();
    std::vector<int16_t> pcm;

    decode_call call = decode_into(s, pcm, 8192, pes_header.data(), 14);
    EXPECT_EQ(call.consumed, 14);
    EXPECT_EQ(call.stored, 0u);

    call = decode_into(s, pcm, 8192, pes_header.data(), 12);
    EXPECT_EQ(call.consumed, 12);
    EXPECT_EQ(call.stored, 0u);
    call = decode_into(s, pcm, 8192, nullptr, 0);
    EXPECT_EQ(call.consumed, 0) << "a flush waits for the header's last bytes";
    EXPECT_EQ(call.stored, 0u);

    const bytes rest = join({slice(pes_header, 12, 2), frames});
    call = decode_into(s, pcm, frame_pcm_bytes, rest.data(), static_cast<uint32_t>(rest.size()));
    EXPECT_EQ(call.consumed, 2 + 580);
    EXPECT_EQ(call.stored, frame_pcm_bytes);
    const std::vector<int16_t> reference = reference_pcm(frames);
    EXPECT_TRUE(pcm == std::vector<int16_t>(reference.begin(), reference.begin() + frame_pcm_bytes / 2));
}

}  // namespace
