// SPDX-License-Identifier: BSD-2-Clause
// MPEG-2 at low sampling frequencies (ID 0): refused unless the host asks
// for it, by the exported function or the control message; decoded, once
// asked, with the arithmetic of MPEG-1; a stream keeps its version, so the
// frames of the other one in it are muted and counted.
#include <gtest/gtest.h>

#include <random>

#include "interface_fixtures.h"
#include "support/audio_data_writer.h"
#include "support/damage.h"
#include "support/encoder_streams.h"
#include "support/frame_walk.h"
#include "support/host_loop.h"

using namespace interface_fixtures;
using namespace testing_support;

namespace {

constexpr uint8_t id_bit = 0x08;  // in the second byte of a header

// Layer I frames of random audio data under `word` (ID 1), and the same
// bytes with the ID bit of every header cleared. At bitrate indices 4 and 8
// a low-sampling-frequency Layer I frame has the bitrate of MPEG-1 halved at
// half the sampling frequency, so the frames keep their length, and the
// check word, which does not cover the ID, stays right.
struct layer1_pair {
    bytes mpeg1;
    bytes lsf;
    size_t frames = 0;
};

layer1_pair layer1_frames(uint32_t word, size_t frames, uint32_t variant)
{
    std::mt19937_64 rng(variant);
    decoder_ptr scratch = new_decoder();
    set_first_header(scratch.get(), word);
    const audio_header& h = scratch->audio_header;
    layer1_pair p;
    p.frames = frames;
    for (size_t k = 0; k < frames; ++k) {
        const written_frame f = write_frame(h, fitting_audio_data(rng, h));
        EXPECT_EQ(f.bytes.size(), static_cast<size_t>(h.frame_bytes));
        p.mpeg1.insert(p.mpeg1.end(), f.bytes.begin(), f.bytes.end());
        bytes lsf = f.bytes;
        lsf[1] = static_cast<uint8_t>(lsf[1] & ~id_bit);
        p.lsf.insert(p.lsf.end(), lsf.begin(), lsf.end());
    }
    return p;
}

struct layer1_case {
    const char* name;
    uint32_t word;  // MPEG-1
    int lsf_sample_rate;
};

void PrintTo(const layer1_case& c, std::ostream* os)
{
    *os << c.name;
}

class LowSamplingFrequencyLayerOne : public ::testing::TestWithParam<layer1_case> {};

// No encoder here writes Layer I at these rates: frames written bit by bit
// decode, once asked for, to exactly the PCM of the MPEG-1 frames they were
// made from, whatever the pieces; a decoder not asked refuses them.
TEST_P(LowSamplingFrequencyLayerOne, DecodesToThePcmOfTheSameFramesAtTwiceTheRate)
{
    const layer1_case& c = GetParam();
    const layer1_pair p = layer1_frames(c.word, 24, c.word);
    const host_result mpeg1 = decode_one_shot(p.mpeg1);
    ASSERT_TRUE(mpeg1.started);
    ASSERT_EQ(mpeg1.pcm.size(), p.frames * 384 * static_cast<size_t>(mpeg1.header.channels));
    EXPECT_EQ(mpeg1.statistics.frames_muted, 0u);

    const host_result lsf = decode_one_shot(p.lsf, open_lsf_decoder);
    ASSERT_TRUE(lsf.started);
    EXPECT_EQ(lsf.header.id, 0);
    EXPECT_EQ(lsf.header.sample_rate, c.lsf_sample_rate);
    EXPECT_EQ(lsf.header.bitrate * 2, mpeg1.header.bitrate);
    EXPECT_TRUE(lsf.pcm == mpeg1.pcm);
    EXPECT_EQ(lsf.statistics.frames_muted, 0u);
    EXPECT_TRUE(decode_with_host_loop(p.lsf, random_sizes(3, 1, 300), random_sizes(4, 0, 5000), open_lsf_decoder).pcm ==
                mpeg1.pcm)
        << "in pieces";

    const host_result refused = decode_one_shot(p.lsf);
    EXPECT_FALSE(refused.started);
    EXPECT_TRUE(refused.pcm.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Frames, LowSamplingFrequencyLayerOne,
    ::testing::Values(layer1_case{"stereo_22050_with_check_words", 0xFFFE8000u, 22050},
                      layer1_case{"joint_bound_12_24000", 0xFFFF8460u, 24000},
                      layer1_case{"single_channel_16000_with_check_words", 0xFFFE88C0u, 16000},
                      layer1_case{"padded_dual_channel_22050_at_64k", 0xFFFF4280u, 22050}),
    [](const ::testing::TestParamInfo<layer1_case>& info) { return std::string(info.param.name); });

// ---- The switch ----

const bytes& lsf_frames()
{
    static const bytes frames = layer1_frames(0xFFFF8400u, 8, 1).lsf;  // 24000 Hz, 128 kbit/s
    return frames;
}

int32_t start(audio_stream* s)
{
    return init_audio_decoder(s, lsf_frames().data(), static_cast<uint32_t>(lsf_frames().size()));
}

struct switch_case {
    const char* name;
    std::function<void(audio_stream*)> calls;
    bool accepts;
};

void PrintTo(const switch_case& c, std::ostream* os)
{
    *os << c.name;
}

uint32_t one = 1, zero = 0;

const switch_case switch_cases[] = {
    {"NewDecoder", [](audio_stream*) {}, false},
    {"Function", [](audio_stream* s) { EXPECT_EQ(enable_audio_lsf(s, 1), 0); }, true},
    {"FunctionWithAnyValueButZero", [](audio_stream* s) { enable_audio_lsf(s, -7); }, true},
    {"FunctionWithZero", [](audio_stream* s) { enable_audio_lsf(s, 0); }, false},
    {"Message", [](audio_stream* s) { EXPECT_EQ(send(s, AUDIO_CTL_ACCEPT_LSF, &one, AUDIO_CTL_ACCEPT_LSF_SIZE), 0); },
     true},
    {"MessageOfAnotherSize", [](audio_stream* s) { send(s, AUDIO_CTL_ACCEPT_LSF, &one, 8); }, false},
    {"MessageWithoutItsValue", [](audio_stream* s) { send(s, AUDIO_CTL_ACCEPT_LSF, nullptr, AUDIO_CTL_ACCEPT_LSF_SIZE); },
     false},
    {"SwitchedOnAndOff",
     [](audio_stream* s) {
         enable_audio_lsf(s, 1);
         send(s, AUDIO_CTL_ACCEPT_LSF, &zero, AUDIO_CTL_ACCEPT_LSF_SIZE);
     },
     false},
    {"KeptByResetsAndOpen",
     [](audio_stream* s) {
         enable_audio_lsf(s, 1);
         reset_audio_decoder(s);
         send(s, AUDIO_CTL_RESET);
         send(s, AUDIO_CTL_OPEN);
     },
     true},
    {"KeptByARefusedStart",
     [](audio_stream* s) {
         enable_audio_lsf(s, 1);
         const bytes none(64, 0);
         EXPECT_EQ(init_audio_decoder(s, none.data(), static_cast<uint32_t>(none.size())), 1);
     },
     true},
};

class LowSamplingFrequencySwitch : public ::testing::TestWithParam<switch_case> {};

// The first header of ID 0 starts the decoder only where the switch is on;
// then the header record gives the stream's own format.
TEST_P(LowSamplingFrequencySwitch, DecidesWhetherTheFirstHeaderOfIdZeroStarts)
{
    const switch_case& c = GetParam();
    decoder_ptr d = new_decoder();
    audio_stream* s = d.get();
    c.calls(s);
    if (!c.accepts) {
        EXPECT_EQ(start(s), 1);
        EXPECT_EQ(get_audio_state(s), 0);
        return;
    }
    ASSERT_EQ(start(s), 0);
    const audio_header* h = get_audio_header(s);
    EXPECT_EQ(h->id, 0);
    EXPECT_EQ(h->sample_rate, 24000);
    EXPECT_EQ(h->bitrate, 128);
    EXPECT_EQ(h->frame_bytes, 256);
    EXPECT_EQ(h->output_ready, 1);
    std::vector<int16_t> pcm;
    decode_whole(s, pcm, 1u << 16, lsf_frames());
    EXPECT_EQ(pcm.size(), 8u * 384 * 2);
}

INSTANTIATE_TEST_SUITE_P(Calls, LowSamplingFrequencySwitch, ::testing::ValuesIn(switch_cases),
                         [](const ::testing::TestParamInfo<switch_case>& info) { return std::string(info.param.name); });

// Switched off while a stream of ID 0 is decoded, the switch refuses its
// next headers, that of the frame held back included: the rest comes out as
// silence, a frame for each.
TEST(LowSamplingFrequencySwitch, SwitchedOffMidStreamMutesTheRest)
{
    const layer1_pair p = layer1_frames(0xFFFF8400u, 16, 2);
    const size_t half = p.lsf.size() / 2;  // 8 frames of 256 bytes
    decoder_ptr d = new_decoder();
    audio_stream* s = d.get();
    enable_audio_lsf(s, 1);
    ASSERT_EQ(init_audio_decoder(s, p.lsf.data(), static_cast<uint32_t>(p.lsf.size())), 0);
    std::vector<int16_t> first;
    const decode_call call = decode_into(s, first, 1u << 16, p.lsf.data(), static_cast<uint32_t>(half));
    ASSERT_GT(call.consumed, 0);
    enable_audio_lsf(s, 0);
    std::vector<int16_t> rest;
    const size_t consumed = static_cast<size_t>(call.consumed);
    decode_whole(s, rest, 1u << 16, slice(p.lsf, consumed, p.lsf.size() - consumed));
    audio_statistics counts{};
    counts.size = sizeof counts;
    get_audio_statistics(s, &counts);

    const std::vector<int16_t> clean = decode_one_shot(p.mpeg1).pcm;
    ASSERT_EQ(first.size(), 7u * 768) << "the eighth frame waits for the header after it";
    EXPECT_TRUE(std::equal(first.begin(), first.end(), clean.begin())) << "frames before the switch";
    EXPECT_EQ(rest.size(), 9u * 768) << "a muted frame for each refused";
    EXPECT_EQ(counts.refused_headers, 9u);
    // Muted frames are zeros through the filter bank: after the tail of
    // the last decoded frame the output is silent.
    for (size_t i = 2 * 768; i < rest.size(); ++i)
        ASSERT_EQ(rest[i], 0) << "sample " << i << " after the switch";
}

// ---- Mixed streams ----

struct mixed_case {
    const char* name;
    encoder_options stream;   // the stream's own version
    encoder_options foreign;  // frames of the other version put in
};

void PrintTo(const mixed_case& c, std::ostream* os)
{
    *os << c.name;
}

class MixedVersions : public ::testing::TestWithParam<mixed_case> {};

// Whole frames of the other version in a stream are refused like frames of
// another layer: each is muted and counted as the independent walk says,
// the stream's own frames around them decode, and the decoder's counts are
// the same in any pieces.
TEST_P(MixedVersions, FramesOfTheOtherVersionAreMutedAndCounted)
{
    SKIP_WITHOUT_ENCODER();
    const mixed_case& c = GetParam();
    const bytes own = encoder_stream(c.stream);
    const bytes foreign = encoder_stream(c.foreign);
    std::vector<size_t> own_at;
    for (const walked_frame& f : walk_frames(own, true, true).frames)
        own_at.push_back(f.position);
    const frame_walk foreign_walk = walk_frames(foreign, true, true);
    ASSERT_GE(own_at.size(), 13u);
    ASSERT_GE(foreign_walk.frames.size(), 6u);

    // Foreign frames 2 and 3 before the stream's frame 5, frame 4 before its 10.
    auto foreign_frame = [&](size_t k) {
        const walked_frame& f = foreign_walk.frames[k];
        return slice(foreign, f.position, f.length);
    };
    const bytes mixed = join({slice(own, 0, own_at[5]), foreign_frame(2), foreign_frame(3),
                              slice(own, own_at[5], own_at[10] - own_at[5]), foreign_frame(4),
                              slice(own, own_at[10], own.size() - own_at[10])});
    const frame_walk walk = walk_frames(mixed, true, true);
    const audio_statistics expected = walked_statistics(walk);
    EXPECT_GE(expected.refused_headers, 3u) << "each foreign header refused at least";
    EXPECT_EQ(expected.frames_output - expected.frames_muted, own_at.size()) << "every frame of the stream decoded";

    const host_result whole = decode_one_shot(mixed, open_lsf_decoder);
    ASSERT_TRUE(whole.started);
    EXPECT_EQ(whole.header.id, c.stream.sample_rate < 32000 ? 0 : 1);
    EXPECT_EQ(counts_of(whole.statistics), counts_of(expected));
    const std::vector<int16_t> clean = decode_one_shot(own, open_lsf_decoder).pcm;
    const size_t before = 5 * 1152 * static_cast<size_t>(whole.header.channels);
    ASSERT_GE(whole.pcm.size(), before);
    EXPECT_TRUE(std::equal(whole.pcm.begin(), whole.pcm.begin() + static_cast<std::ptrdiff_t>(before), clean.begin()))
        << "the frames before the first foreign one";
    const host_result pieces =
        decode_with_host_loop(mixed, random_sizes(5, 1, 900), random_sizes(6, 0, 12000), open_lsf_decoder);
    EXPECT_EQ(counts_of(pieces.statistics), counts_of(expected));
    EXPECT_TRUE(pieces.pcm == whole.pcm);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, MixedVersions,
    ::testing::Values(mixed_case{"LowSamplingFrequencyStreamWithMpeg1Frames", short_encoding(24000, 's', 96),
                                 short_encoding(48000, 's', 192)},
                      mixed_case{"Mpeg1StreamWithLowSamplingFrequencyFrames", short_encoding(44100, 'j', 128, true),
                                 short_encoding(22050, 'j', 64, true)}),
    [](const ::testing::TestParamInfo<mixed_case>& info) { return std::string(info.param.name); });

}  // namespace
