// SPDX-License-Identifier: BSD-2-Clause
// The exported functions, as a host calls them.
#include <gtest/gtest.h>

#include <algorithm>

#include "interface_fixtures.h"

using namespace interface_fixtures;

namespace {

// Drives the decoder through its exported functions: init_audio_decoder starts it at a header,
// decode_into offers input and a buffer, and a call without input flushes the bytes still held.
// The caller advances by the bytes reported as consumed, which can be fewer than it offered.
// State, held bytes and held-back PCM stay in the object between calls, so the order of calls
// within a test matters. Of the two frames used here, the first comes out of an ordinary call,
// while the second has nothing after it and needs a flush.
const bytes two_frames = layer2_frames(2);

TEST(GetAudioHeader, AddressStaysTheSameForTheObjectsLife)
{
    decoder_ptr d = new_decoder();
    audio_stream* s = d.get();
    // Taken before the decoder is started, so the last checks read the rate and frame length
    // through this early pointer, after a reset.
    const audio_header* h = get_audio_header(s);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(init_audio_decoder(s, two_frames.data(), static_cast<uint32_t>(two_frames.size())), 0);
    EXPECT_EQ(get_audio_header(s), h);
    std::vector<int16_t> pcm;
    decode_into(s, pcm, 8192, two_frames.data(), static_cast<uint32_t>(two_frames.size()));
    EXPECT_EQ(get_audio_header(s), h);
    EXPECT_EQ(reset_audio_decoder(s), 0);
    EXPECT_EQ(get_audio_header(s), h);
    EXPECT_EQ(h->sample_rate, 48000);
    EXPECT_EQ(h->frame_bytes, 576);
}

TEST(InitAudioDecoder, RefusedFirstCandidateFailsAndALaterCallFromTheHeaderStarts)
{
    decoder_ptr d = new_decoder();
    audio_stream* s = d.get();
    // The refused header and two zeros put the first good header at offset 6. The first call fails
    // although that header is in its input, so the caller has to try again from a later position.
    const bytes b = join({{0xFF, 0xFD, 0xAC, 0x00}, {0x00, 0x00}, two_frames});  // index 3 first
    EXPECT_EQ(init_audio_decoder(s, b.data(), static_cast<uint32_t>(b.size())), 1);
    EXPECT_EQ(get_audio_state(s), 0);
    EXPECT_EQ(init_audio_decoder(s, b.data() + 6, static_cast<uint32_t>(b.size() - 6)), 0);
    EXPECT_EQ(get_audio_state(s), 1);
    EXPECT_EQ(get_audio_header(s)->output_ready, 1);
    EXPECT_EQ(get_audio_header(s)->header_word, stereo_48k_192);
}

TEST(InitAudioDecoder, BytesWithoutSyncFailOnAFreshObject)
{
    decoder_ptr d = new_decoder();
    const bytes none = pattern_bytes(3000, 9);
    bytes clean = none;
    // A byte-aligned sync pattern begins with 0xFF, so replacing that value rules one out whatever
    // the pattern bytes are.
    for (uint8_t& b : clean)
        if (b == 0xFF)
            b = 0x7F;
    EXPECT_EQ(init_audio_decoder(d.get(), clean.data(), static_cast<uint32_t>(clean.size())), 1);
    EXPECT_EQ(get_audio_state(d.get()), 0);
}

// The state word survives the reset of the next init call: bytes without
// any sync pattern leave it set, and decoding starts on the old header.
TEST(InitAudioDecoder, BytesWithoutSyncStartAgainWhenDecodingLeftTheStateSet)
{
    decoder_ptr d = started_decoder(two_frames);
    audio_stream* s = d.get();
    std::vector<int16_t> pcm;
    ASSERT_EQ(decode_into(s, pcm, 8192, two_frames.data(), 1152).stored, frame_pcm_bytes);
    // A copy is needed: the returned pointer keeps referring to the live header, which would
    // otherwise be compared with itself.
    const audio_header before = *get_audio_header(s);

    const bytes zeros(100, 0);
    EXPECT_EQ(init_audio_decoder(s, zeros.data(), static_cast<uint32_t>(zeros.size())), 0);
    EXPECT_EQ(get_audio_header(s)->header_word, before.header_word);
    std::vector<int16_t> again;
    decode_whole(s, again, 1u << 16, two_frames);
    EXPECT_TRUE(again == reference_pcm(two_frames));
}

TEST(InitAudioDecoder, LayerThreeStartsWithoutOutput)
{
    decoder_ptr d = new_decoder();
    // 0xFF 0xFB begins a Layer III header. The call still returns 0, so a caller has to look at
    // output_ready to learn whether PCM will come.
    const bytes b = join({{0xFF, 0xFB, 0x90, 0x00}, bytes(500, 0)});
    EXPECT_EQ(init_audio_decoder(d.get(), b.data(), static_cast<uint32_t>(b.size())), 0);
    EXPECT_EQ(get_audio_header(d.get())->layer, 3);
    EXPECT_EQ(get_audio_header(d.get())->output_ready, 0);
}

TEST(GetAudioSamples, SmallBufferHoldsBackTheRestOfTheFrameForTheNextCall)
{
    decoder_ptr d = started_decoder(two_frames);
    audio_stream* s = d.get();
    std::vector<int16_t> pcm;
    decode_call call = decode_into(s, pcm, 1000, two_frames.data(), 1152);
    EXPECT_EQ(call.stored, 1000u);
    EXPECT_EQ(call.consumed, 580) << "the first frame and the four bytes after it";
    EXPECT_EQ(get_audio_state(s), 1);

    // Of the first frame's 4608 bytes, 3608 are still held back. The 572 new bytes complete the
    // second frame but lack the four after it, so they are staged and not decoded.
    call = decode_into(s, pcm, 8192, two_frames.data() + 580, 572);
    EXPECT_EQ(call.stored, frame_pcm_bytes - 1000) << "the held-back rest first";
    EXPECT_EQ(call.consumed, 572) << "the incomplete second frame is held";
    EXPECT_EQ(get_audio_state(s), 0) << "a buffer not filled and no frame decoded";

    const std::vector<int16_t> reference = reference_pcm(two_frames);
    EXPECT_TRUE(pcm == std::vector<int16_t>(reference.begin(), reference.begin() + frame_pcm_bytes / 2));
}

TEST(GetAudioSamples, FlushesDecodeTheLastFrameThenStoreNothing)
{
    decoder_ptr d = started_decoder(two_frames);
    audio_stream* s = d.get();
    std::vector<int16_t> pcm;
    ASSERT_EQ(decode_into(s, pcm, 8192, two_frames.data(), 1152).consumed, 580);
    ASSERT_EQ(decode_into(s, pcm, 8192, two_frames.data() + 580, 572).consumed, 572);

    // On a flush the consumed figure is the number of real bytes still held, not input taken.
    // Without room nothing can be decoded, so all 572 remain.
    decode_call flush = decode_into(s, pcm, 0, nullptr, 0);
    EXPECT_EQ(flush.stored, 0u);
    EXPECT_EQ(flush.consumed, 572) << "held bytes still undecoded";
    flush = decode_into(s, pcm, 8192, nullptr, 0);
    EXPECT_EQ(flush.stored, frame_pcm_bytes);
    EXPECT_EQ(flush.consumed, 0);
    // Nothing stored and nothing left, given a buffer with room, marks the end of the stream.
    flush = decode_into(s, pcm, 8192, nullptr, 0);
    EXPECT_EQ(flush.stored, 0u);
    EXPECT_EQ(flush.consumed, 0);
    EXPECT_TRUE(pcm == reference_pcm(two_frames));
}

TEST(GetAudioSamples, ZeroCapacityDecodesNothingAndLeavesTheStateSet)
{
    decoder_ptr d = started_decoder(two_frames);
    audio_stream* s = d.get();
    std::vector<int16_t> pcm;
    // A whole frame is on offer, so only the missing room stops the call. State 1 with nothing
    // consumed means the same bytes must be offered again with a larger buffer.
    const decode_call call = decode_into(s, pcm, 0, two_frames.data(), 1152);
    EXPECT_EQ(call.consumed, 0);
    EXPECT_EQ(call.stored, 0u);
    EXPECT_EQ(get_audio_state(s), 1);
}

// Without a count to read the capacity from and report the stored bytes to,
// a call stores nothing and consumes nothing, and the decoder goes on as if
// it had not been made.
TEST(GetAudioSamples, NullCountPointerStoresNothingAndConsumesNothing)
{
    decoder_ptr d = started_decoder(two_frames);
    audio_stream* s = d.get();
    // The fill value makes a write to the buffer visible, since no count is there to report one.
    std::vector<int16_t> pcm(8192, 0x5555);
    EXPECT_EQ(get_audio_samples(s, pcm.data(), nullptr, two_frames.data(), static_cast<uint32_t>(two_frames.size())), 0);
    EXPECT_EQ(get_audio_samples(s, pcm.data(), nullptr, nullptr, 0), 0);
    EXPECT_TRUE(std::all_of(pcm.begin(), pcm.end(), [](int16_t v) { return v == 0x5555; }));
    EXPECT_EQ(s->stage_window.count, 0);

    std::vector<int16_t> decoded;
    // Matches the reference only if the two calls above left neither staged bytes nor PCM behind.
    decode_whole(s, decoded, 8192, two_frames);
    EXPECT_TRUE(decoded == reference_pcm(two_frames));
}

TEST(ResetAudioDecoder, ReturnsZeroAndKeepsTheState)
{
    decoder_ptr d = started_decoder(two_frames);
    audio_stream* s = d.get();
    std::vector<int16_t> pcm;
    // The two capacities bring the state to 0 and then to 1, so a reset that forced either value
    // would fail one of the rounds.
    for (uint32_t capacity : {8192u, 0u}) {
        decode_into(s, pcm, capacity, two_frames.data() + 580, 100);  // 0: needs more; then 1: buffer full
        const int32_t state = get_audio_state(s);
        EXPECT_EQ(reset_audio_decoder(s), 0);
        EXPECT_EQ(get_audio_state(s), state);
    }
}

}  // namespace
