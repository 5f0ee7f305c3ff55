// SPDX-License-Identifier: BSD-2-Clause
// Frames whose allocations ask for more bits than the frame has, as damage
// in transmission makes them, between intact frames: each comes out as one
// muted frame, the search goes on at its end, and every frame after it
// decodes as in a stream where a silent frame stands in its place, whatever
// the pieces the input comes in.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "host/host_loop.h"
#include "support/audio_data_writer.h"
#include "support/decoder.h"
#include "support/frame_walk.h"
#include "support/host_loop.h"

using namespace testing_support;

namespace {

struct overlong_case {
    const char* name;
    uint32_t word;  // unprotected header of every frame
    bool protected_frames;
    bool bad_check_word;  // the over-long frame's check word fails too
};

void PrintTo(const overlong_case& c, std::ostream* os)
{
    *os << c.name;
}

audio_header header_of(uint32_t word)
{
    decoder_ptr d = new_reset_decoder();
    set_first_header(d.get(), word);
    return d->audio_header;
}

struct test_streams {
    std::vector<uint8_t> damaged;  // three intact frames, an over-long one, three intact ones
    std::vector<uint8_t> silent;   // the same with a silent frame in its place
    size_t overlong_at = 0;
};

test_streams make_streams(const overlong_case& c)
{
    audio_header h = header_of(c.word);
    if (c.protected_frames) {
        h.protection_bit = 0;
        h.header_word &= ~0x00010000u;
    }
    std::mt19937_64 rng(c.word ^ (c.protected_frames ? 7u : 0u));
    const size_t frame_bytes = static_cast<size_t>(h.frame_bytes);
    test_streams s;
    for (int k = 0; k < 7; ++k) {
        std::vector<uint8_t> frame;
        std::vector<uint8_t> stand_in;
        if (k == 3) {
            // Random data with every subband allocated needs far more bits
            // than a frame of these bitrates has; the frame is cut to its
            // length, as a damaged allocation in a real frame would be.
            const written_frame w = write_frame(h, random_audio_data(rng, h), c.bad_check_word);
            EXPECT_GT(w.bytes.size(), frame_bytes);
            frame.assign(w.bytes.begin(), w.bytes.begin() + static_cast<std::ptrdiff_t>(frame_bytes));
            stand_in = write_frame(h, silent_audio_data()).bytes;
            s.overlong_at = s.damaged.size();
        } else {
            frame = write_frame(h, fitting_audio_data(rng, h)).bytes;
            stand_in = frame;
        }
        EXPECT_EQ(frame.size(), frame_bytes);
        EXPECT_EQ(stand_in.size(), frame_bytes);
        s.damaged.insert(s.damaged.end(), frame.begin(), frame.end());
        s.silent.insert(s.silent.end(), stand_in.begin(), stand_in.end());
    }
    return s;
}

struct counted_decode {
    std::vector<int16_t> pcm;
    uint64_t overlong = 0;
    uint32_t crc_errors = 0;
};

// The whole stream offered at once, its unconsumed rest again, then flushes
// until no PCM comes; the decoder's counts read afterwards.
counted_decode decode_counting(const std::vector<uint8_t>& stream)
{
    decoder_ptr d = new_decoder();
    counted_decode r;
    EXPECT_EQ(host_loop::start(d.get(), stream.data(), stream.size()), 0u);
    std::vector<int16_t> buffer(1 << 18);
    const auto call = [&](const uint8_t* bytes, uint32_t count) {
        const host_loop::step_result step =
            host_loop::step(d.get(), buffer.data(), static_cast<uint32_t>(2 * buffer.size()), bytes, count);
        r.pcm.insert(r.pcm.end(), buffer.begin(), buffer.begin() + step.stored / 2);
        return step;
    };
    const host_loop::feed_result fed = host_loop::feed(stream.data(), stream.size(), fixed_size(static_cast<uint32_t>(stream.size())),
                                                       call, host_loop::feed_end::stream, 100);
    EXPECT_FALSE(fed.stalled);
    EXPECT_TRUE(host_loop::flush(call, 100));
    r.overlong = d->overlong_frame_count;
    r.crc_errors = d->crc_error_count;
    return r;
}

class OverlongFrame : public ::testing::TestWithParam<overlong_case> {};

TEST_P(OverlongFrame, IsOneMutedFrameAndTheFramesAfterItDecodeWhole)
{
    const overlong_case& c = GetParam();
    const test_streams s = make_streams(c);
    const audio_header h = header_of(c.word);
    const size_t frame_samples = static_cast<size_t>(h.samples_per_frame * h.channels);

    const counted_decode damaged = decode_counting(s.damaged);
    const counted_decode silent = decode_counting(s.silent);
    ASSERT_EQ(damaged.pcm.size(), 7 * frame_samples) << "one frame out per header";
    EXPECT_TRUE(damaged.pcm == silent.pcm) << "muted like a frame of zeros, the rest unchanged";
    EXPECT_EQ(damaged.overlong, c.bad_check_word ? 0u : 1u);
    EXPECT_EQ(damaged.crc_errors, c.bad_check_word ? 1u : 0u) << "a failed check is reported first";
    EXPECT_EQ(silent.overlong + silent.crc_errors, 0u);

    // The decoder reads nothing beyond the frame, so the pieces the input
    // comes in cannot matter.
    for (uint32_t trial = 1; trial <= 3; ++trial) {
        const host_result pieces =
            decode_with_host_loop(s.damaged, random_sizes(trial, 1, 700), random_sizes(trial + 20, 0, 9000));
        EXPECT_TRUE(pieces.pcm == damaged.pcm) << "trial " << trial;
    }

    // The tests' independent walk predicts the same.
    const frame_walk walk = walk_frames(s.damaged);
    ASSERT_EQ(walk.frames.size(), 7u);
    EXPECT_FALSE(walk.overran);
    const long k = walk.frame_at(s.overlong_at);
    ASSERT_EQ(k, 3);
    EXPECT_EQ(walk.frames[3].too_long, !c.bad_check_word);
    EXPECT_EQ(walk.frames[3].crc_failed, c.bad_check_word);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, OverlongFrame,
    ::testing::Values(overlong_case{"layer2_192k", 0xFFFDA400u, false, false},
                      overlong_case{"layer2_192k_crc", 0xFFFDA400u, true, false},
                      overlong_case{"layer2_192k_crc_failing_too", 0xFFFDA400u, true, true},
                      overlong_case{"layer2_32k_single_channel", 0xFFFD14C0u, false, false},
                      overlong_case{"layer2_32k_single_channel_crc", 0xFFFD14C0u, true, false},
                      overlong_case{"layer2_64k_joint", 0xFFFD4450u, false, false},
                      overlong_case{"layer1_448k", 0xFFFFE000u, false, false},
                      overlong_case{"layer1_448k_crc", 0xFFFEE000u, true, false}),
    [](const ::testing::TestParamInfo<overlong_case>& info) { return std::string(info.param.name); });

// A Layer I stereo frame at 32 kbit/s cannot even hold its allocations (256
// bits in a frame of 256 bits with its header): every frame of such a
// stream is muted without a bit read beyond it, the side information that
// did fit included, with or without a check word.
TEST(OverlongFrame, SideInformationAloneLongerThanTheFrameReadsNothingBeyondIt)
{
    for (const uint32_t word : {0xFFFF1000u, 0xFFFE1000u}) {
        SCOPED_TRACE(word);
        const audio_header h = header_of(word);
        ASSERT_EQ(h.frame_bytes, 32);
        std::mt19937_64 rng(word);
        std::vector<uint8_t> stream;
        for (int k = 0; k < 5; ++k) {
            const written_frame w = write_frame(h, random_audio_data(rng, h));
            stream.insert(stream.end(), w.bytes.begin(), w.bytes.begin() + 32);
        }
        const counted_decode r = decode_counting(stream);
        ASSERT_EQ(r.pcm.size(), 5u * 384 * 2);
        EXPECT_TRUE(std::all_of(r.pcm.begin(), r.pcm.end(), [](int16_t v) { return v == 0; }));
        EXPECT_EQ(r.overlong, 5u);
        EXPECT_EQ(r.crc_errors, 0u) << "the check covers bits beyond the frame: it is not made";
        const host_result pieces = decode_with_host_loop(stream, random_sizes(word, 1, 40), random_sizes(3, 0, 3000));
        EXPECT_TRUE(pieces.pcm == r.pcm);
        const frame_walk walk = walk_frames(stream);
        ASSERT_EQ(walk.frames.size(), 5u);
        for (const walked_frame& f : walk.frames)
            EXPECT_TRUE(f.too_long && !f.crc_failed);
    }
}

}  // namespace
