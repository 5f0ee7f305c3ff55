// SPDX-License-Identifier: BSD-2-Clause
// Held-back PCM must reach the host even when the call that delivers it
// cannot decode a frame yet. The fixture: a free-format stream (whose frames
// are shorter than the length the decoder stages for them) with a run of
// zeros after its first frame, pushed so that the decoder holds bytes of the
// run and PCM of the first frame at once; the next push joins the held bytes
// with new ones, delivers the held-back PCM, passes all held bytes in search
// of the next header and finds a frame that does not fit yet.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/damage.h"
#include "support/frame_walk.h"
#include "ro3dizorev.h"
#include "support/encoder_streams.h"

using namespace testing_support;

namespace {

struct decode_call {
    uint32_t consumed;
    std::vector<int16_t> pcm;
};

decode_call decode(audio_stream* s, const std::vector<uint8_t>& bytes, size_t from, size_t to, uint32_t capacity)
{
    std::vector<int16_t> buffer(capacity / 2);
    uint32_t stored = capacity;
    const int32_t consumed = get_audio_samples(s, buffer.data(), &stored, from < to ? bytes.data() + from : nullptr,
                                               static_cast<uint32_t>(to - from));
    buffer.resize(stored / 2);
    return {static_cast<uint32_t>(consumed), buffer};
}

TEST(HeldBackPcm, ReachesTheHostWhenTheJoinedBytesHoldNoWholeFrame)
{
    SKIP_WITHOUT_ENCODER();
    const std::vector<uint8_t> original = encoder_stream(short_encoding(44100, 's', 200, false, true));
    const frame_walk clean = walk_frames(original);
    ASSERT_GT(clean.frames.size(), 3u);
    const size_t frame_length = clean.frames[1].position;  // 653 or 654 bytes
    ASSERT_LT(frame_length, 700u);
    const std::vector<uint8_t> s = insert_run(original, clean.frames[1].position, std::vector<uint8_t>(1000, 0)).bytes;
    const std::vector<int16_t> expected = decode_in_one_piece(s, walk_frames(s)).pcm;

    audio_stream* d = open_VADIdu_Audio_stream();
    ASSERT_EQ(init_audio_decoder(d, s.data(), static_cast<uint32_t>(s.size())), 0);
    std::vector<int16_t> pcm;
    // The first frame waits for all the bytes it may take: held.
    decode_call c = decode(d, s, 0, 1000, 65536);
    EXPECT_EQ(c.consumed, 1000u);
    EXPECT_TRUE(c.pcm.empty());
    // Joined, it decodes into a buffer of 50 samples; the rest of its PCM is
    // held back, and so are the zeros after it.
    c = decode(d, s, 1000, 3000, 100);
    EXPECT_EQ(c.consumed, 0u);
    EXPECT_EQ(c.pcm.size(), 50u);
    pcm.insert(pcm.end(), c.pcm.begin(), c.pcm.end());
    // The held-back 2254 samples come with the next call, which cannot
    // decode the second frame: it lies beyond the held bytes and does not fit.
    c = decode(d, s, 1000, 3000, 9000);
    EXPECT_EQ(c.pcm.size(), 2254u);
    pcm.insert(pcm.end(), c.pcm.begin(), c.pcm.end());

    size_t pos = 1000 + c.consumed;
    for (int calls = 0; pos < s.size() && calls < 1000; ++calls) {
        c = decode(d, s, pos, std::min(s.size(), pos + 1500), 20000);
        pos += c.consumed;
        pcm.insert(pcm.end(), c.pcm.begin(), c.pcm.end());
    }
    do {
        c = decode(d, s, 0, 0, 20000);
        pcm.insert(pcm.end(), c.pcm.begin(), c.pcm.end());
    } while (!c.pcm.empty());
    free_audio_decoder(d);
    EXPECT_EQ(pcm.size(), expected.size());
    EXPECT_TRUE(pcm == expected);
}

}  // namespace
