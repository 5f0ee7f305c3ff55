// SPDX-License-Identifier: BSD-2-Clause
// The decode stage on bytes held in the staging area, through the exported
// entry points: what a call returns, stores and leaves held when a top-up
// cannot complete the frame it waits for, when it takes all held bytes and
// still asks for more, and where a flush leaves the bytes it did not decode.
// The free-format frames here are a few dozen bytes long but are staged with
// the nominal length of 500 kbit/s (1500 bytes at 48000 Hz), so they wait in
// the staging area for many more bytes than they have.
#include <gtest/gtest.h>

#include <algorithm>

#include "interface_fixtures.h"

using namespace interface_fixtures;

namespace {

constexpr uint32_t nominal_free_format = 1500;

// Free-format frames, one after another, each ending with its audio data.
bytes free_format_frames(int count)
{
    bytes b;
    for (int i = 0; i < count; ++i) {
        const bytes f = layer2_frame(stereo_48k_free, 0, 1 + i % 3);
        b.insert(b.end(), f.begin(), f.end());
    }
    return b;
}

int32_t held(const audio_stream* s)
{
    return s->stage_window.count;
}

// Calls 1 and 2 of the paths below: 996 bytes held behind the first header
// (its frame waits for 1500), then a top-up whose stage decodes that frame
// into a buffer of 1000 bytes, holds back the rest of its PCM and ends the
// push inside the held bytes: the copied bytes are given back.
void hold_bytes_and_pcm(audio_stream* s, const bytes& stream, std::vector<int16_t>& pcm)
{
    decode_call c = decode_into(s, pcm, 100000, stream.data(), 1000);
    ASSERT_EQ(c.consumed, 1000);
    ASSERT_EQ(c.stored, 0u);
    ASSERT_EQ(held(s), 996);
    c = decode_into(s, pcm, 1000, stream.data() + 1000, 800);
    ASSERT_EQ(c.consumed, 0);
    ASSERT_EQ(c.stored, 1000u);
    ASSERT_EQ(s->held_pcm.overflow_pending * 2, frame_pcm_bytes - 1000);
    ASSERT_GT(held(s), 0);
}

// A top-up that delivers held-back PCM but cannot complete the waiting frame
// stops inside the held bytes asking for more: it keeps the held and the
// copied bytes, counts the copied ones as consumed and wants the frame's
// length.
TEST(HeldBytePaths, TopUpThatCannotCompleteTheFrameKeepsAllBytesAndCountsTheCopiedOnes)
{
    const bytes stream = free_format_frames(40);
    ASSERT_GT(stream.size(), 2500u);
    decoder_ptr d = started_decoder(stream);
    audio_stream* s = d.get();
    std::vector<int16_t> pcm;
    hold_bytes_and_pcm(s, stream, pcm);
    const int32_t held_from = 1000 - held(s);  // stream position of the first byte held
    // The second frame's header ends 4 bytes after the first frame; the
    // sync search takes what of it is still among the held bytes.
    const int32_t header_end = static_cast<int32_t>(layer2_frame(stereo_48k_free, 0, 1).size()) + 4;

    // Too few new bytes for the frame whose header the decoder holds.
    const uint32_t n = nominal_free_format - static_cast<uint32_t>(held(s)) - 100;
    const decode_call c = decode_into(s, pcm, 8000, stream.data() + 1000, n);
    EXPECT_EQ(c.consumed, static_cast<int32_t>(n));
    EXPECT_EQ(c.stored, frame_pcm_bytes - 1000) << "the held-back PCM";
    EXPECT_EQ(held(s), 1000 + static_cast<int32_t>(n) - std::max(held_from, header_end));
    EXPECT_EQ(s->stage_window.data, s->staging_area);
    EXPECT_EQ(s->bytes_wanted, static_cast<int32_t>(nominal_free_format));

    // The stream's PCM is the same as from one push.
    decode_whole(s, pcm, 3000, slice(stream, 1000 + n, stream.size() - 1000 - n));
    EXPECT_TRUE(pcm == reference_pcm(stream));
}

// A top-up whose stage delivers held-back PCM, takes all held bytes without
// decoding a frame and asks for more ends the push: a second call of the stage
// on the caller's bytes would start the caller's buffer afresh, and the PCM
// stored would not be counted.
TEST(HeldBytePaths, TopUpThatTakesAllHeldBytesAfterStoringPcmEndsThePush)
{
    // A frame, zeros, and the next frame at byte 1500, whose own frame then
    // waits for 1500 bytes more than the top-up brings.
    bytes stream = free_format_frames(1);
    stream.resize(1500, 0x00);
    const bytes rest = free_format_frames(40);
    stream.insert(stream.end(), rest.begin(), rest.end());
    decoder_ptr d = started_decoder(stream);
    audio_stream* s = d.get();
    std::vector<int16_t> pcm;
    hold_bytes_and_pcm(s, stream, pcm);

    const decode_call c = decode_into(s, pcm, 8000, stream.data() + 1000, 800);
    EXPECT_EQ(c.consumed, 1504 - 1000) << "through the next frame's header";
    EXPECT_EQ(c.stored, frame_pcm_bytes - 1000) << "the held-back PCM, counted";
    EXPECT_EQ(held(s), 0);

    decode_whole(s, pcm, 3000, slice(stream, 1504, stream.size() - 1504));
    EXPECT_TRUE(pcm == reference_pcm(stream));
}

// A flush whose stage ends the push leaves the bytes it did not decode where
// it stopped; the next flush goes on from there.
TEST(HeldBytePaths, FlushEndingThePushLeavesTheRestWhereTheStageStopped)
{
    const bytes stream = free_format_frames(3);
    decoder_ptr d = started_decoder(stream);
    audio_stream* s = d.get();
    std::vector<int16_t> pcm;
    decode_call c = decode_into(s, pcm, 100000, stream.data(), static_cast<uint32_t>(stream.size()));
    ASSERT_EQ(c.consumed, static_cast<int32_t>(stream.size()));
    ASSERT_EQ(held(s), static_cast<int32_t>(stream.size()) - 4);

    // Room for one frame's PCM: the first flush decodes one frame and stops.
    c = decode_into(s, pcm, frame_pcm_bytes, nullptr, 0);
    EXPECT_EQ(c.stored, frame_pcm_bytes);
    const int32_t left = held(s);
    EXPECT_GT(left, 0);
    EXPECT_EQ(c.consumed, left) << "a flush returns the real bytes left";
    EXPECT_EQ(s->stage_window.data - s->staging_area, static_cast<int32_t>(stream.size()) - 4 - left)
        << "not moved to the area start";

    while (decode_into(s, pcm, frame_pcm_bytes, nullptr, 0).stored != 0) {
    }
    EXPECT_TRUE(pcm == reference_pcm(stream));
}

}  // namespace
